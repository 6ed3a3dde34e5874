/*
 * Turns paths given by the user into usable ones, probes a directory for writing, lists component
 * files and judges whether a state file can be migrated. The state checks come in two layers: the
 * functions taking bytes refuse blank input, parse it and pass both bytes and document to a
 * lower-case function, which a caller holding a parsed document can use directly. The environment
 * is read only in thin wrappers around functions that take the value as an argument. Only the
 * minimum version outlives a call; it is built on first use.
 */
#include "internal/migrate/migrate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "lib/zve/version/version.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "platform/timing/timing.h"

namespace migrate {

namespace {

// A fixed ASCII set that does not depend on the locale, as std::isspace does. Other Unicode spaces
// count as content.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// True for the empty string too, which lets callers treat empty and blank input alike.
bool allBlank(std::string_view s) {
  for (char c : s) {
    if (!isBlank(c)) return false;
  }
  return true;
}

// The oldest tool version whose state files can be migrated; a bad text
// here is a fault of the program, found on the first check (the tests make
// one).
const version::Version& minimumStateVersion() {
  static const version::Version v = [] {
    auto parsed = version::NewVersion("1.13.0");
    if (!parsed.ok()) std::abort();  // a constant that does not parse
    return *parsed;
  }();
  return v;
}

}  // namespace

std::string DefaultManifestFile(std::string_view path) {
  if (allBlank(path)) return "migrate-manifest.json";
  return std::string(path);
}

bool Enabled() { return enabledBy(std::getenv("ZV_STACKS_MIGRATE_EXPERIMENTAL")); }

// The null test must come first, since building a string_view from a null pointer is undefined.
bool enabledBy(const char* value) { return value != nullptr && std::string_view(value) == "true"; }

errors::Result<std::string> ExpandUserPath(std::string_view path) { return expandUserPath(path, std::getenv("HOME")); }

errors::Result<std::string> expandUserPath(std::string_view path, const char* home) {
  if (path.empty()) return std::string();
  bool bare = path == "~";
  bool prefixed = path.size() >= 2 && path[0] == '~' && (path[1] == '/' || path[1] == '\\');
  if (!bare && !prefixed) return std::string(path);
  // Reached only by paths that need the home directory, so "a" still works with HOME unset while
  // "~/a" fails.
  if (!home || !*home) return text::Errorf("cannot expand %q: the home directory is not set", path);
  if (bare) return std::string(home);
  // Drops the tilde and its separator, then joins and cleans: "~/a/../b" with /home/u becomes
  // /home/u/b. The bare "~" above returns the home directory uncleaned.
  return slashpath::Join({home, path.substr(2)});
}

std::string ResolvePath(std::string_view baseDir, std::string_view path) {
  if (slashpath::IsAbs(path)) return std::string(path);
  return slashpath::Join({baseDir, path});
}

std::string DirOf(std::string_view path) { return slashpath::Dir(path); }

errors::Error ValidateWritableDirectory(const std::string& dir) {
  std::string name = slashpath::Join({dir, text::Sprintf(".zvstacks-write-check-%d", timing::SystemRandom().Uint64() >> 1)});
  // O_EXCL makes a name that is already taken an error. Without it an existing file could be
  // opened here and then removed by the unlink below.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return text::Errorf("expected directory %q to be writable: %w", dir, errors::PathErrno("open", name, errno));
  }
  (void)::close(fd);         // nothing was written: a failed close loses nothing
  (void)::unlink(name.c_str());  // a probe left behind is harmless
  return nullptr;
}

// Blank, unparsable or non-object input returns at once, since no member can be looked up. After
// that each check adds to problems, so one run reports them all in a fixed order.
std::string validateStateDocument(std::string_view data, const errors::Result<json::Value>& doc) {
  if (allBlank(data)) return "file is empty";
  if (!doc.ok()) return text::Sprintf("could not be parsed as JSON: %s", doc.error().Text());
  // A JSON null passes this test and then fails every member check below, so its message lists all
  // six members.
  if (!doc->is_object() && !doc->is_null()) {
    return text::Sprintf("could not be parsed as JSON: json: cannot unmarshal %s into an object",
                         json::KindName(*doc));
  }
  std::vector<std::string> problems;
  const json::Value* v = doc->find("version");
  if (v && v->is_number()) {
    auto d = v->as_double();
    // Compared by value, so 4.0 passes like 4. A number that does not convert to a double is
    // quoted with its own text instead.
    if (!d.ok() || *d != 4) {
      problems.push_back(text::Sprintf("unsupported top-level \"version\" value %s (expected 4)",
                                       d.ok() ? json::Value(*d).number_text() : v->number_text()));
    }
  } else {
    problems.push_back("missing or invalid top-level \"version\" number");
  }
  const json::Value* zv = doc->find("zorvath_version");
  if (zv && zv->is_string()) {
    auto parsed = version::NewVersion(zv->as_string());
    if (!parsed.ok()) {
      problems.push_back(text::Sprintf("\"zorvath_version\" %q is not a valid semver string", zv->as_string()));
    } else if (parsed->Compare(minimumStateVersion()) < 0) {
      problems.push_back(text::Sprintf("\"zorvath_version\" %q is below the minimum required version %s",
                                       zv->as_string(), minimumStateVersion().String()));
    }
  } else {
    problems.push_back("missing or invalid top-level \"zorvath_version\" string");
  }
  // Looks at the kind alone: an empty resources array passes, while a serial written as the text
  // "1" does not.
  auto check = [&](const char* key, json::Value::Kind kind, const char* what) {
    const json::Value* m = doc->find(key);
    if (!m || m->kind() != kind) problems.push_back(text::Sprintf("missing or invalid top-level \"%s\" %s", key, what));
  };
  check("serial", json::Value::Kind::Number, "number");
  check("lineage", json::Value::Kind::String, "string");
  check("outputs", json::Value::Kind::Object, "object");
  check("resources", json::Value::Kind::Array, "array");
  std::string out;
  for (const auto& p : problems) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

std::string ValidateZorvathStateBytes(std::string_view data) {
  if (allBlank(data)) return "file is empty";
  return validateStateDocument(data, json::ParseShallow(data));
}

// Stops at the first fault and looks at this one member only. The minimum version is not applied,
// so 1.12.9 is returned as a normal result.
errors::Result<std::string> extractVersionFromDocument(std::string_view data, const errors::Result<json::Value>& doc) {
  if (allBlank(data)) return errors::New("file is empty");
  if (!doc.ok()) return text::Errorf("could not be parsed as JSON: %w", doc.error());
  if (!doc->is_object() && !doc->is_null()) {
    return text::Errorf("could not be parsed as JSON: %w", errors::New("json: cannot unmarshal into an object"));
  }
  const json::Value* zv = doc->find("zorvath_version");
  if (!zv || !zv->is_string()) return errors::New("missing or invalid top-level zorvath_version string");
  auto parsed = version::NewVersion(zv->as_string());
  if (!parsed.ok()) return text::Errorf("zorvath_version %q is not a valid semver string: %w", zv->as_string(), parsed.error());
  // Parsing serves only as a check. The text keeps its spelling, so v1.13.0 and 1.13.0 come back
  // as different strings.
  return zv->as_string();
}

errors::Result<std::string> ExtractZorvathVersion(std::string_view data) {
  if (allBlank(data)) return errors::New("file is empty");
  return extractVersionFromDocument(data, json::ParseShallow(data));
}

std::pair<std::vector<std::string>, diagnostics::Diagnostics> ComponentFiles(const std::string& dir) {
  diagnostics::Diagnostics diags;
  auto names = osfs::ReadDirNames(dir);
  if (!names.ok()) {
    diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to read stack configuration directory",
                                                  "Failed to read stack configuration directory %q: %s.", dir,
                                                  names.error().Text()));
    return {{}, diags};
  }
  std::vector<std::string> out;
  // Keeps the order in which ReadDirNames gave the names; nothing is sorted here.
  for (const auto& n : *names) {
    if (!n.ends_with(".zvcomponent.vexl") && !n.ends_with(".zvcomponent.json")) continue;
    auto info = osfs::Lstat(slashpath::Join({dir, n}));
    // Only a confirmed directory is skipped. An entry whose Lstat fails, such as one removed since
    // the listing, stays in the result.
    if (info.ok() && info->IsDir()) continue;  // a link is a file, whatever it points to
    out.push_back(n);
  }
  return {out, diags};
}

}  // namespace migrate
