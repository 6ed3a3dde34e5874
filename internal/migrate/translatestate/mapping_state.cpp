/*
 * Turns the bytes of a state document into sorted instance addresses and a list of diagnostics. A
 * streaming JSON handler first gathers the resources' text fields and index keys unjudged; modes,
 * module addresses and keys are checked after the whole text has parsed. A parse failure therefore
 * yields no instances, while a bad resource or key costs just itself. An address is put together
 * from module steps, resource key and instance suffix, in that order. The handler's callbacks
 * share a frame stack, the current member name and the last resource in the list, so they rely on
 * the parser reporting events in document order.
 */
#include "internal/migrate/translatestate/mapping_state.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/generate.h"
#include "platform/dynval/type.h"
#include "platform/json/json.h"
#include "platform/unicode/nfc.h"

namespace translatestate {

namespace {

using diagnostics::Diagnostics;

// One element of "resources" as read, before any check. A field that is missing or null stays
// empty: an empty Module means the root module, while an empty Mode is refused later by
// stateResourceKey.
struct rawResource {
  std::string Module, Mode, Type, Name;
  std::vector<stateIndexKey> Instances;
};

// The streaming reader of a state document. Only the kept keys are stored;
// every other value is walked past. Nesting is followed on a stack of its
// own, so deep documents cost memory, never call depth.
class stateReader {
 public:
  using njson = nlohmann::json;

  // The scalar callbacks hand on both the typed value and its JSON text; the text is used just
  // while an object or array index key is being captured.
  bool null() { return scalar(stateIndexKey{.kind = stateIndexKey::Null}, "null"); }
  bool boolean(bool b) { return scalar(stateIndexKey{.kind = stateIndexKey::Bool, .boolean = b}, b ? "true" : "false"); }
  bool number_integer(njson::number_integer_t v) {
    return scalar(stateIndexKey{.kind = stateIndexKey::Integer, .integer = v}, std::to_string(v));
  }
  // The library reports integers without a minus sign here and those with one through
  // number_integer, so 3 arrives as Unsigned and -1 as Integer.
  bool number_unsigned(njson::number_unsigned_t v) {
    return scalar(stateIndexKey{.kind = stateIndexKey::Unsigned, .unsignedInteger = v}, std::to_string(v));
  }
  // Integers too large for 64 bits also arrive here, as doubles. The source text s is kept so that
  // a number inside a captured key is shown as it was written.
  bool number_float(njson::number_float_t v, const njson::string_t& s) {
    return scalar(stateIndexKey{.kind = stateIndexKey::Float, .floating = v, .text = s}, s);
  }
  bool string(njson::string_t& s) {
    // Must run before s is moved from on the next line. Outside a capture the quoted form is not
    // used, so the work of escaping long attribute strings is spared.
    std::string quoted = capturing() ? ::json::Quote(s, false) : std::string();
    return scalar(stateIndexKey{.kind = stateIndexKey::String, .text = std::move(s)}, quoted);
  }
  // Required by the library's handler interface; JSON text has no binary values.
  bool binary(njson::binary_t&) { return fail("binary values are not JSON"); }
  bool key(njson::string_t& k) {
    // Inside a capture the name goes into the text and key_ is left alone. Elsewhere key_ is
    // overwritten and not restored when a container closes, which works because the parser reports
    // a fresh name before the next member.
    if (capturing()) {
      separator(true);
      capture_ += ::json::Quote(k, false) + ":";
    } else {
      key_ = std::move(k);
    }
    return true;
  }
  bool start_object(std::size_t) { return start(true); }
  bool end_object() { return end('}'); }
  bool start_array(std::size_t) { return start(false); }
  bool end_array() { return end(']'); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // Sends decodeStateResourceInstances to the other JSON reader for its wording; the text
    // trimmed below stays as the fallback if that reader finds no error.
    syntax_ = true;
    std::string what = ex.what();
    // The library's own tag ("[json.exception.parse_error.101] ") says nothing to a user.
    if (auto close = what.find("] "); what.starts_with("[") && close != std::string::npos) what.erase(0, close + 2);
    // Nor is a piece of the state file quoted back ("; last read: '...'"):
    // it may hold secrets.
    if (auto read = what.find("; last read: "); read != std::string::npos) what.erase(read);
    return fail(what);
  }

  const std::string& error() const { return error_; }
  // Whether the failure was the text's syntax, not a value's type.
  bool syntaxError() const { return syntax_; }

  std::vector<rawResource>& resources() { return resources_; }

 private:
  // What the open container at a given depth is. The first five follow the path to an instance,
  // skip stands for a container whose content is dropped, and the capture pair marks containers
  // inside an "index_key" value.
  enum class frame { top, resources, resource, instances, instance, skip, captureObject, captureArray };
  bool syntax_ = false;

  // Looking at the innermost frame is enough, because a container opened inside a captured one is
  // captured too.
  bool capturing() const {
    return !stack_.empty() && (stack_.back() == frame::captureObject || stack_.back() == frame::captureArray);
  }
  bool fail(std::string text) {
    // The first failure is kept. Returning false makes the parser stop, so callbacks return this
    // result directly.
    if (error_.empty()) error_ = std::move(text);
    return false;
  }
  // In the words the state file's other reader uses: "cannot decode a
  // string into an instance".
  bool wrongType(std::string_view what, std::string_view kind) {
    // Picks the article: "bool" becomes "a boolean", "object" becomes "an object", "string"
    // becomes "a string".
    std::string worded = kind == "bool"                         ? "a boolean"
                         : kind == "object" || kind == "array" ? "an " + std::string(kind)
                                                                : "a " + std::string(kind);
    return fail(text::Sprintf("cannot decode %s into %s", worded, std::string(what)));
  }
  // A comma before an element or member of a captured container.
  void separator(bool isKey) {
    // In an object the comma belongs before the name, so the value that follows adds none. For
    // {"a":[1,"x"]} the name a and the 1 come first in their containers and get no comma, while
    // "x" gets one.
    bool inArray = stack_.back() == frame::captureArray;
    if (inArray || isKey) {
      if (!captureFirst_.back()) capture_ += ",";
      captureFirst_.back() = false;
    }
  }

  bool scalar(stateIndexKey value, const std::string& textForm) {
    // No open container means the document itself is a scalar. A null document passes and gives no
    // resources.
    if (stack_.empty()) {
      return value.kind == stateIndexKey::Null || wrongType("the state document", kindOf(value));
    }
    switch (stack_.back()) {
      case frame::top:
        // Other top-level members are dropped. A null "resources" discards what an earlier member
        // of the same name had gathered.
        if (key_ != "resources") return true;
        if (value.kind != stateIndexKey::Null) return wrongType("\"resources\"", kindOf(value));
        resources_.clear();
        return true;
      case frame::resources:
        if (value.kind != stateIndexKey::Null) return wrongType("a resource", kindOf(value));
        // A null element still counts as a resource with empty fields, and its empty mode is
        // reported later.
        resources_.emplace_back();
        return true;
      case frame::resource: {
        std::string* field = resourceField();
        // Kept fields take a string or null. Assigning replaces the value of an earlier duplicate,
        // and null empties it.
        if (field != nullptr) {
          if (value.kind == stateIndexKey::String) {
            *field = std::move(value.text);
          } else if (value.kind == stateIndexKey::Null) {
            field->clear();
          } else {
            return wrongType("\"" + key_ + "\"", kindOf(value));
          }
        } else if (key_ == "instances") {
          if (value.kind != stateIndexKey::Null) return wrongType("\"instances\"", kindOf(value));
          resources_.back().Instances.clear();
        }
        return true;
      }
      case frame::instances:
        // A null element is no instance: it has no address to map.
        if (value.kind != stateIndexKey::Null) return wrongType("an instance", kindOf(value));
        return true;
      case frame::instance:
        // The value is stored whatever its kind, since stateInstanceSuffix judges it later.
        // Overwriting makes the last duplicate "index_key" count.
        if (key_ == "index_key") resources_.back().Instances.back() = std::move(value);
        return true;
      case frame::skip:
        return true;
      case frame::captureObject:
      case frame::captureArray:
        separator(false);
        capture_ += textForm;
        return true;
    }
    return true;
  }

  // Pushes one frame for each container it accepts, so that end() can pop exactly one. Members
  // that are not kept leave the switch by break and get a skip frame.
  bool start(bool object) {
    const std::string_view kind = object ? "object" : "array";
    if (stack_.empty()) {
      if (!object) return wrongType("the state document", kind);
      stack_.push_back(frame::top);
      return true;
    }
    switch (stack_.back()) {
      case frame::top:
        if (key_ == "resources") {
          if (object) return wrongType("\"resources\"", kind);
          // A repeated "resources" array starts afresh instead of adding to the earlier one.
          resources_.clear();
          stack_.push_back(frame::resources);
          return true;
        }
        break;
      case frame::resources:
        if (!object) return wrongType("a resource", kind);
        // Added before its members are read, because the code for fields and instances writes to
        // resources_.back().
        resources_.emplace_back();
        stack_.push_back(frame::resource);
        return true;
      case frame::resource:
        if (resourceField() != nullptr) return wrongType("\"" + key_ + "\"", kind);
        if (key_ == "instances") {
          if (object) return wrongType("\"instances\"", kind);
          resources_.back().Instances.clear();
          stack_.push_back(frame::instances);
          return true;
        }
        break;
      case frame::instances:
        if (!object) return wrongType("an instance", kind);
        resources_.back().Instances.emplace_back();
        stack_.push_back(frame::instance);
        return true;
      case frame::instance:
        if (key_ == "index_key") {
          // Cleared at the outermost container of the key; nested ones append to the same text
          // through the capture cases below.
          capture_.clear();
          captureFirst_.clear();
          return startCapture(object);
        }
        break;
      case frame::skip:
        break;
      case frame::captureObject:
      case frame::captureArray:
        separator(false);
        return startCapture(object);
    }
    // While skip is innermost nothing is stored, so a member called "resources" or "index_key"
    // deep inside attributes has no effect.
    stack_.push_back(frame::skip);
    return true;
  }

  // Pushes a first-element flag along with the frame; end() pops the two together, keeping
  // captureFirst_ in step with the captured frames on the stack.
  bool startCapture(bool object) {
    capture_ += object ? "{" : "[";
    captureFirst_.push_back(true);
    stack_.push_back(object ? frame::captureObject : frame::captureArray);
    return true;
  }

  // The parser reports an end just for a container whose start was accepted, so the stack has a
  // frame to pop.
  bool end(char close) {
    frame done = stack_.back();
    stack_.pop_back();
    if (done == frame::captureObject || done == frame::captureArray) {
      capture_ += close;
      captureFirst_.pop_back();
      // The frame is already popped: if a capture is still on, this was an inner container.
      // Otherwise the "index_key" value is complete and goes to the current instance.
      if (!capturing()) {
        auto& key = resources_.back().Instances.back();
        // Assigning a whole new value also drops what an earlier duplicate key left behind.
        key = stateIndexKey{.kind = done == frame::captureObject ? stateIndexKey::Object : stateIndexKey::Array};
        key.text = std::move(capture_);
        // A moved-from string has unspecified content, so it is emptied explicitly.
        capture_.clear();
      }
    }
    return true;
  }

  // The kept text field of a resource named by the current key, or null.
  std::string* resourceField() {
    // Needs a resource in the list, so it may be called just while a resource frame is innermost.
    auto& r = resources_.back();
    if (key_ == "module") return &r.Module;
    if (key_ == "mode") return &r.Mode;
    if (key_ == "type") return &r.Type;
    if (key_ == "name") return &r.Name;
    return nullptr;
  }

  static std::string_view kindOf(const stateIndexKey& v) { return stateIndexKeyKindName(v.kind); }

  // Open containers, innermost last.
  std::vector<frame> stack_;
  // The last member name read outside a capture.
  std::string key_;
  std::string capture_;
  // One flag per open captured container, true until its first element or member has been written.
  std::vector<bool> captureFirst_;
  std::vector<rawResource> resources_;
  std::string error_;
};

// The format must hold exactly one %q, which the address fills.
diagnostics::DiagnosticPtr moduleAddressError(const std::string& address, const char* format) {
  return diagnostics::Sourcelessf(diagnostics::Error, "Invalid Zorvath state module address", format, address);
}

std::string formatDouble(double v) {
  char buf[64];
  // Gives the shortest text that reads back as the same double, so 1e300 is shown as 1e+300. No
  // terminator is written, hence the end pointer below.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Whether v is a whole number within the signed 64-bit range; the range is
// checked first, as converting a double outside it is undefined.
bool wholeInt64(double v, int64_t& out) {
  constexpr double lo = -9223372036854775808.0;  // -2^63, exact
  constexpr double hi = 9223372036854775808.0;   // 2^63, exact, out of range
  if (!(v >= lo && v < hi)) return false;        // also refuses NaN
  auto i = static_cast<int64_t>(v);
  // The cast drops the fraction: 1.5 becomes 1 and differs, 2.0 becomes 2 and matches. The output
  // is written on success alone.
  if (static_cast<double>(i) != v) return false;
  out = i;
  return true;
}

}  // namespace

std::string_view stateIndexKeyKindName(stateIndexKey::Kind kind) {
  switch (kind) {
    case stateIndexKey::Absent:
    case stateIndexKey::Null:
      return "null";
    case stateIndexKey::Bool:
      return "bool";
    case stateIndexKey::Integer:
    case stateIndexKey::Unsigned:
    case stateIndexKey::Float:
      return "number";
    case stateIndexKey::String:
      return "string";
    case stateIndexKey::Object:
      return "object";
    case stateIndexKey::Array:
      return "array";
  }
  // Reached just by a value outside the enumerators.
  return "unknown";
}

// Normalising before quoting gives composed and decomposed spellings of a key the same address.
// The writer does the escaping, turning ${ into $${ so that the text is not read as a template.
std::string vexlQuotedString(std::string_view text) {
  return vexlwrite::TokensForValue(dynval::StringVal(unicode::NFC(text))).Bytes();
}

// Managed resources carry no prefix: aws_instance and web give aws_instance.web, while data mode
// gives data.aws_ami.base. Any other mode, the empty one included, gives an empty key and an
// error.
std::pair<std::string, Diagnostics> stateResourceKey(const std::string& mode, const std::string& type,
                                                      const std::string& name) {
  if (mode == "managed") return {type + "." + name, {}};
  if (mode == "data") return {"data." + type + "." + name, {}};
  return {"", Diagnostics().Append(diagnostics::Sourcelessf(
                  diagnostics::Error, "Unsupported Zorvath state resource mode",
                  "Zorvath state resource %q.%q uses mode %q, but translate-state currently supports only managed "
                  "and data resources.",
                  type, name, mode))};
}

// Renders the key of one module step, as ["a"] or [0]. Known and non-null are tested before the
// value is read. Unlike stateInstanceSuffix, no signed 64-bit limit is applied here.
std::pair<std::string, Diagnostics> traversalIndexSuffix(const dynval::Value& key) {
  const char* summary = "Unsupported Zorvath state module instance key";
  if (key.IsKnown() && !key.IsNull() && key.type() == dynval::StringType()) {
    return {"[" + vexlQuotedString(key.AsString()) + "]", {}};
  }
  if (key.IsKnown() && !key.IsNull() && key.type() == dynval::NumberType()) {
    const auto& n = key.AsNumber();
    if (n.IsInteger()) {
      if (auto digits = n.ToString(); digits.ok()) return {"[" + *digits + "]", {}};
    }
    return {"", Diagnostics().Append(diagnostics::Sourcelessf(
                    diagnostics::Error, summary, "Zorvath state module instance key %s is not an integer.",
                    key.DebugString()))};
  }
  return {"", Diagnostics().Append(diagnostics::Sourcelessf(
                  diagnostics::Error, summary, "Zorvath state module instance key %s has unsupported type %s.",
                  key.DebugString(), key.type().FriendlyName()))};
}

std::pair<std::string, Diagnostics> stateInstanceSuffix(const stateIndexKey& key) {
  const char* summary = "Unsupported Zorvath state instance key";
  auto notInteger = [&](const std::string& number) {
    return std::pair<std::string, Diagnostics>{
        "", Diagnostics().Append(diagnostics::Sourcelessf(
                diagnostics::Error, summary, "Zorvath state instance key %s is not an integer or string.", number))};
  };
  switch (key.kind) {
    case stateIndexKey::Absent:
    case stateIndexKey::Null:
      // Without a key the address names the resource itself, so the suffix is empty and this is no
      // error.
      return {"", {}};
    case stateIndexKey::Integer:
      return {"[" + std::to_string(key.integer) + "]", {}};
    case stateIndexKey::Unsigned:
      // Holds unsigned keys to the signed range: 9223372036854775807 is taken, one more is
      // refused.
      if (key.unsignedInteger <= static_cast<uint64_t>(INT64_MAX)) {
        return {"[" + std::to_string(key.unsignedInteger) + "]", {}};
      }
      return notInteger(std::to_string(key.unsignedInteger));
    case stateIndexKey::Float: {
      int64_t i = 0;
      // A whole number written as a float counts as an integer, so 2.0 gives [2].
      if (wholeInt64(key.floating, i)) return {"[" + std::to_string(i) + "]", {}};
      return notInteger(formatDouble(key.floating));
    }
    case stateIndexKey::String:
      return {"[" + vexlQuotedString(key.text) + "]", {}};
    case stateIndexKey::Bool:
    case stateIndexKey::Object:
    case stateIndexKey::Array:
      break;
  }
  // A Bool has no stored text, so it is spelled out here; objects and arrays show their captured
  // JSON.
  std::string shown = key.kind == stateIndexKey::Bool ? (key.boolean ? "true" : "false") : key.text;
  return {"", Diagnostics().Append(diagnostics::Sourcelessf(
                  diagnostics::Error, summary, "Zorvath state instance key %s has unsupported type %s.", shown,
                  std::string(stateIndexKeyKindName(key.kind))))};
}

// Splits an address into repeated groups of name, optional index and "module" separator. An empty
// address is the root module and gives empty lists without an error.
stateModuleAddress parseStateModuleAddress(const std::string& address) {
  stateModuleAddress out;
  if (address.empty()) return out;
  // Positions in the parser's messages count from the start of the address, with this name as the
  // file.
  auto parsed = vexlsyntax::ParseTraversalAbs(address, "zorvath.zvstate", vexl::Pos{1, 1, 0});
  auto failWith = [&](diagnostics::DiagnosticPtr d) {
    // Returns fresh empty lists, so steps gathered before the error do not reach the caller.
    return stateModuleAddress{{}, {}, Diagnostics().Append(d)};
  };
  if (parsed.Diags.HasErrors()) {
    return failWith(diagnostics::Sourcelessf(
        diagnostics::Error, "Invalid Zorvath state module address",
        "Zorvath state module address %q is not a valid absolute traversal: %s.", address, parsed.Diags.Error()));
  }
  const auto& steps = parsed.Traversal;
  auto* root = steps.empty() ? nullptr : dynamic_cast<const vexl::TraverseRoot*>(steps[0].get());
  if (root == nullptr || root->Name != "module") {
    return failWith(moduleAddressError(address, "Zorvath state module address %q does not begin with a module traversal."));
  }
  const char* nameRequired =
      "Zorvath state module address %q has an unexpected traversal step where a module name was required.";
  // For module.a[0].module.b the steps are module, a, [0], module, b. The first round takes a and
  // its index and passes the separator at step 3; the second takes b and ends with i equal to the
  // size, 5.
  size_t i = 1;
  while (true) {
    // A trailing separator (module.a.module) leaves no name: that is the
    // missing name, not a missing separator.
    auto* name = i < steps.size() ? dynamic_cast<const vexl::TraverseAttr*>(steps[i].get()) : nullptr;
    if (name == nullptr) return failWith(moduleAddressError(address, nameRequired));
    i++;
    std::string raw = "module." + name->Name;
    // At most one index belongs to a name. In module.a[0][1] the second index meets the separator
    // test below and is refused.
    if (i < steps.size()) {
      if (auto* index = dynamic_cast<const vexl::TraverseIndex*>(steps[i].get()); index != nullptr) {
        auto [suffix, diags] = traversalIndexSuffix(index->Key);
        if (diags.HasErrors()) return stateModuleAddress{{}, {}, diags};
        raw += suffix;
        i++;
      }
    }
    // Both lists grow together, so the same position in each describes the same step, without and
    // with its index.
    out.ModuleNames.push_back(name->Name);
    out.RawSteps.push_back(std::move(raw));
    if (i == steps.size()) return out;
    auto* sep = dynamic_cast<const vexl::TraverseAttr*>(steps[i].get());
    if (sep == nullptr || sep->Name != "module") {
      return failWith(moduleAddressError(
          address,
          "Zorvath state module address %q has an unexpected traversal step where a nested module separator was "
          "required."));
    }
    i++;
  }
}

// Parsing is all or nothing, but afterwards errors are collected and work goes on, so a result can
// hold both instances and errors. Callers have to look at the diagnostics even when the list is
// not empty.
std::pair<std::vector<stateResourceInstance>, Diagnostics> decodeStateResourceInstances(const std::string& path,
                                                                                       std::string_view bytes) {
  stateReader reader;
  // The final true asks for strict parsing, which refuses text after the document.
  bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    std::string why = reader.error().empty() ? "invalid JSON" : reader.error();
    // A syntax error in the words of the program's one JSON reader, as
    // every other JSON error of state files reads ("invalid character 'x'
    // after object key", "unexpected end of JSON input"). Only this rare
    // way out reads the text a second time; what lies below the top level
    // is checked, never built.
    if (reader.syntaxError()) {
      // A value of the wrong type is already worded by the handler, so just syntax errors get
      // here.
      if (auto checked = ::json::ParseShallow(bytes); !checked.ok()) why = checked.error().Text();
    }
    return {{}, Diagnostics().Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to parse Zorvath state file",
                                                              "Failed to parse Zorvath state file %q: %s.", path,
                                                              why))};
  }
  std::vector<stateResourceInstance> out;
  std::vector<diagnostics::DiagnosticPtr> problems;
  for (auto& res : reader.resources()) {
    auto [key, keyDiags] = stateResourceKey(res.Mode, res.Type, res.Name);
    if (keyDiags.HasErrors()) {
      problems.insert(problems.end(), keyDiags.begin(), keyDiags.end());
      // The module address is not looked at after a bad mode, so such a resource is reported once,
      // and its instances are left out.
      continue;
    }
    auto module = parseStateModuleAddress(res.Module);
    if (module.Diags.HasErrors()) {
      problems.insert(problems.end(), module.Diags.begin(), module.Diags.end());
      continue;
    }
    std::string prefix;
    // Each step gets a trailing dot, giving for example module.network.module.subnets["a"]. before
    // the resource key. For the root module the prefix stays empty.
    for (const auto& step : module.RawSteps) prefix += step + ".";
    for (const auto& ik : res.Instances) {
      auto [suffix, suffixDiags] = stateInstanceSuffix(ik);
      if (suffixDiags.HasErrors()) {
        problems.insert(problems.end(), suffixDiags.begin(), suffixDiags.end());
        // Drops this instance alone; its siblings are still added.
        continue;
      }
      out.push_back(stateResourceInstance{.SourceAddress = prefix + key + suffix,
                                          .ModuleNames = module.ModuleNames,
                                          .RawModuleSteps = module.RawSteps,
                                          .ResourceKey = key,
                                          .InstanceSuffix = suffix});
    }
  }
  // Comparison is by bytes, not by number, so this[10] comes before this[2]. Equal addresses are
  // kept side by side, in no promised order.
  std::sort(out.begin(), out.end(),
            [](const stateResourceInstance& a, const stateResourceInstance& b) { return a.SourceAddress < b.SourceAddress; });
  return {std::move(out), Diagnostics().Append(problems)};
}

}  // namespace translatestate
