/*
 * Compiles ignore patterns into regular expressions and judges paths against them. ReadRules
 * starts from a copy of the built-in rules and lets addLine append one rule per pattern line. The
 * order of the rules carries meaning: decide walks them all and the last match wins. Negations
 * also mark the rules before them, which is how a verdict knows whether an exclusion can still be
 * undone.
 */
#include "lib/slug/internal/ignorefiles/ignorefiles.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>

#include "platform/osfs/osfs.h"
#include "platform/text/format.h"
#include "platform/unicode/utf8.h"

namespace ignorefiles {

namespace {

constexpr size_t kMaxLine = 64 * 1024;

// A pattern that fails to compile yields null rather than an error, so the rule keeps its place
// and decide can report it.
std::shared_ptr<const re2::RE2> compile(std::string_view val) {
  re2::RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<re2::RE2>(PatternExpression(val), opts);
  if (!re->ok()) return nullptr;
  return re;
}

rule makeRule(std::string val, bool negated, bool negationsAfter) {
  rule r;
  r.regex = compile(val);
  r.val = std::move(val);
  r.negated = negated;
  r.negationsAfter = negationsAfter;
  return r;
}

std::vector<rule> builtinRules() {
  std::vector<rule> rules;
  // The flags are given by hand because addLine is not used here: the first rule has a negation
  // after it, the other two have none.
  rules.push_back(makeRule("**/.zorvath/**", false, true));
  rules.push_back(makeRule("**/.zorvath/modules/**", true, false));
  rules.push_back(makeRule("**/.git/**", false, false));
  for (const auto& r : rules) {
    if (r.regex == nullptr) {
      re2::RE2::Options opts;
      opts.set_log_errors(false);
      re2::RE2 re(PatternExpression(r.val), opts);
      std::fprintf(stderr, "%s\n", text::Sprintf("invalid default rule %q: %s", r.val, re.error()).c_str());
      std::abort();
    }
  }
  return rules;
}

void addLine(std::vector<rule>& rules, std::string_view line) {
  if (line.empty()) return;
  std::string_view pattern = unicode::TrimSpace(line);
  if (pattern.empty() || pattern[0] == '#') return;
  bool negated = false;
  if (pattern[0] == '!') {
    negated = true;
    pattern.remove_prefix(1);
    // Runs before the new rule is added, so a negation does not mark itself. The walk can stop at
    // the first marked rule, because whatever marked that one also marked those before it.
    for (auto it = rules.rbegin(); it != rules.rend() && !it->negationsAfter; ++it) it->negationsAfter = true;
    // A lone "!" names no pattern.
    if (pattern.empty()) return;
  }
  std::string val(pattern);
  if (val.ends_with('/')) val += "**";
  if (val.starts_with('/')) {
    val.erase(0, 1);
  } else {
    val.insert(0, "**/");
  }
  rules.push_back(makeRule(std::move(val), negated, false));
}

}  // namespace

std::string PatternExpression(std::string_view val) {
  std::string out = "^";
  size_t i = 0;
  while (i < val.size()) {
    auto d = unicode::DecodeRune(val.substr(i));
    unicode::Rune c = d.rune;
    i += d.size;
    switch (c) {
      case '*':
        if (i < val.size() && val[i] == '*') {
          ++i;
          if (i < val.size() && val[i] == '/') ++i;
          out += i == val.size() ? ".*" : "(.*/)?";
        } else {
          out += "[^/]*";
        }
        break;
      case '?':
        out += "[^/]";
        break;
      case '.':
      case '$':
        out += '\\';
        out += static_cast<char>(c);
        break;
      case '\\':
        out += '\\';
        if (i < val.size()) {
          auto e = unicode::DecodeRune(val.substr(i));
          i += e.size;
          unicode::AppendRune(out, e.rune);
        }
        break;
      default:
        // Other characters go in unchanged, including ones that mean something to RE2 such as "(",
        // "|" and "[", so a pattern can fail to compile.
        unicode::AppendRune(out, c);
    }
  }
  out += '$';
  return out;
}

// Both fields are overwritten on each match, so a later negation clears an earlier exclusion. A
// null badRule means invalid rules are skipped silently.
MatchVerdict Ruleset::decide(std::string_view path, std::string* badRule) const {
  MatchVerdict v;
  for (const auto& r : rules_) {
    if (r.regex == nullptr) {
      if (badRule != nullptr && badRule->empty()) *badRule = text::Sprintf("invalid ignore rule %q", r.val);
      continue;
    }
    if (re2::RE2::FullMatch(re2::StringPiece(path.data(), path.size()), *r.regex)) {
      v.Excluded = !r.negated;
      v.Final = !r.negated && !r.negationsAfter;
    }
  }
  return v;
}

errors::Result<MatchVerdict> Ruleset::Excludes(std::string_view path) const {
  std::string bad;
  MatchVerdict v = decide(path, &bad);
  if (!bad.empty()) return errors::New(bad);
  return v;
}

MatchVerdict Ruleset::ExcludesIgnoringErrors(std::string_view path) const { return decide(path, nullptr); }

std::shared_ptr<const Ruleset> DefaultRuleset() {
  static const std::shared_ptr<const Ruleset> rules = std::make_shared<const Ruleset>(builtinRules());
  return rules;
}

errors::Result<std::shared_ptr<const Ruleset>> ReadRules(io::Reader& r) {
  // A copy, because addLine changes negationsAfter on existing rules and the built-in set is
  // shared.
  std::vector<rule> rules = DefaultRuleset()->rules();
  std::string pending;
  char buf[32 * 1024];
  bool eof = false;
  while (!eof) {
    auto rr = r.Read(buf, sizeof buf);
    // The bytes are taken before the error is looked at, so data delivered together with the end
    // of input is not lost.
    pending.append(buf, rr.n);
    if (rr.err == errors::ErrEOF) {
      eof = true;
    } else if (!rr.err.ok()) {
      return text::Errorf("syntax error in .zorvathignore: %w", rr.err);
    }
    size_t start = 0;
    while (true) {
      size_t nl = pending.find('\n', start);
      if (nl == std::string::npos) break;
      // The newline is not counted: 65535 bytes pass, 65536 fail.
      if (nl - start >= kMaxLine) return text::Errorf("syntax error in .zorvathignore: %w", errors::New("line too long"));
      std::string_view line(pending.data() + start, nl - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      addLine(rules, line);
      start = nl + 1;
    }
    // Keeps the unfinished line for the next read; the check below bounds how far it can grow.
    pending.erase(0, start);
    if (pending.size() >= kMaxLine) return text::Errorf("syntax error in .zorvathignore: %w", errors::New("line too long"));
  }
  std::string_view last(pending);
  if (last.ends_with('\r')) last.remove_suffix(1);
  // The last line may lack a newline. An empty remainder adds no rule.
  addLine(rules, last);
  return std::make_shared<const Ruleset>(std::move(rules));
}

errors::Result<std::shared_ptr<const Ruleset>> LoadPackageIgnoreRules(const std::string& packageDir) {
  auto root = osfs::Root::Open(packageDir);
  if (!root.ok()) return text::Errorf("cannot open package directory %q: %s", packageDir, root.error().Text());
  auto file = root->OpenFile(kIgnoreFileName);
  if (!file.ok()) {
    // Only an absent file falls back to the defaults. Other failures are returned, so a file that
    // exists but cannot be read is not ignored unnoticed.
    if (errors::Is(file.error(), errors::ErrNotExist)) return DefaultRuleset();
    return text::Errorf("cannot read .zorvathignore: %s", file.error().Text());
  }
  return ReadRules(*file);
}

}  // namespace ignorefiles
