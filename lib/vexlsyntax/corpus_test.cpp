// The corpus of realistic stack and deployment files: each parses without
// diagnostics, a broken variant of it gives the expected first report, and
// every argument it holds evaluates.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/vexl/eval_context.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parser_check.h"
#include "lib/vexlsyntax/parser_test_util.h"
#include "platform/dynval/function.h"

namespace vexlsyntax {
namespace {

using dynval::Value;
using testutil::diagString;
using testutil::rng;

// Uses ZV_SOURCE_DIR as the source root when it is set. Otherwise the path is relative, so the
// test then depends on being started two levels below the root.
std::filesystem::path corpusDir() {
  const char* root = std::getenv("ZV_SOURCE_DIR");
  return std::filesystem::path(root ? root : "../..") / "lib" / "vexlsyntax" / "testdata" / "corpus";
}

// Reads in binary mode so that bytes and offsets match the file on disk. A file that cannot be
// opened gives an empty string and no error.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// The corpus files by name, in name order.
std::map<std::string, std::string> corpus() {
  // A directory iterator has no fixed order, so the map provides one and keeps failures in the
  // same sequence between runs. A missing directory throws here, while an empty one gives an empty
  // map.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpusDir())) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

ParseConfigResult parseFile(const std::string& name, const std::string& src) {
  return ParseConfig(src, name, vexl::Pos{1, 1, 0});
}

// Every argument of a body and of the blocks nested in it, with the path of
// block types and labels that leads to it.
void collectArguments(const Body& body, const std::string& path,
                      std::vector<std::pair<std::string, const Attribute*>>& out) {
  // The pointers are borrowed from the body, so the parse result has to outlive the list.
  for (const auto& [name, attr] : *body.Attributes) out.emplace_back(path + std::string(name), attr.get());
  for (const auto& block : *body.Blocks) {
    // Labels are joined with dots and each level ends in a slash: the argument inputs in a
    // component block labelled alerts becomes "component.alerts/inputs". The path serves only to
    // identify an argument in failure messages.
    std::string inner = path + std::string(block->Type());
    for (std::string_view l : block->Labels()) inner += "." + std::string(l);
    collectArguments(*block->Body, inner + "/", out);
  }
}

TEST(Corpus, EveryFileParsesWithoutDiagnostics) {
  auto files = corpus();
  // Without this check an empty directory would let the test pass with nothing parsed.
  ASSERT_FALSE(files.empty()) << corpusDir();
  for (const auto& [name, src] : files) {
    EXPECT_TRUE(name.ends_with(".zvcomponent.vexl") || name.ends_with(".zvdeploy.vexl")) << name;
    auto res = parseFile(name, src);
    // Stricter than checking for errors, since a mere warning in a corpus file fails as well.
    EXPECT_TRUE(res.Diags.empty()) << name << ": " << diagString(res.Diags);
    const auto* body = dynamic_cast<const Body*>(res.File->Body.get());
    ASSERT_NE(body, nullptr);
    // Compares the tree with the size of the text and the start position; an empty string is the
    // expected answer.
    EXPECT_EQ(verifyParse(*body, res.Diags, vexl::Pos{1, 1, 0}, src.size()), "") << name;
    EXPECT_FALSE(body->Blocks->empty()) << name;
  }
}

// One edit to one corpus file. The subject is written as line,column-line,column and counts in the
// edited text: in the first case the added comma is the 21st character of the replacement, which
// starts at column 3, and so is reported at 20,23-20,24.
struct Broken {
  const char* file;
  const char* from;  // replaced at its first occurrence
  const char* to;
  const char* first;  // "Summary@subject" of the first diagnostic
};

TEST(Corpus, BrokenVariantsGiveTheExpectedFirstDiagnostic) {
  auto files = corpus();
  const Broken cases[] = {
      {"basic.zvcomponent.vexl", "source = \"./example\"", "source = \"./example\",",
       "Unexpected comma after argument@20,23-20,24"},
      {"basic.zvcomponent.vexl", "variable \"instances\" {", "variable \"instances\" = {",
       "Invalid block definition@15,22-15,23"},
      {"basic.zvdeploy.vexl", "instances = 1\n  }\n}", "instances = 1\n  }\n",
       "Unclosed configuration block@2,21-2,22"},
      {"network.zvcomponent.vexl", "version = \">= 5.0, < 6.0\"", "version = \">= 5.0, < 6.0",
       "Invalid multi-line string@4,29-5,1"},
      {"network.zvcomponent.vexl", "[for i in range(3) : cidrsubnet", "[for i range(3) : cidrsubnet",
       "Invalid 'for' expression@49,25-49,30"},
      {"network.zvcomponent.vexl", "{ for r, vpc in component.vpc : r => vpc.id }",
       "{ for r, vpc in component.vpc : vpc.id }", "Invalid 'for' expression@61,49-61,55"},
      {"network.zvdeploy.vexl", "[\"eu-west-1\"]", "[\"eu-west-1\" \"eu-west-2\"]",
       "Missing item separator@7,31-7,32"},
      {"app.zvcomponent.vexl", "\"app-${var.environment}\"", "\"app-${var.environment\"",
       "Invalid multi-line string@23,40-24,1"},
      {"layout.zvcomponent.vexl", "\"${var.name}\"", "\"${var.name var.name}\"",
       "Extra characters after interpolation expression@11,29-11,32"},
      {"scripts.zvcomponent.vexl", "%{ for host in var.hosts ~}", "%{ for host var.hosts ~}",
       "Invalid 'for' directive@17,19-17,22"},
      {"app.zvcomponent.vexl", "join(\",\", [\"search\"", "join(\",\" [\"search\"",
       "Missing close bracket on index@43,37-43,38"},
      {"app.zvdeploy.vexl", "tag        = \"1.4.0\"", "tag          \"1.4.0\"",
       "Missing key/value separator@11,20-11,21"},
      {"scripts.zvcomponent.vexl", "%{ endfor ~}\n\n", "%{ endfr ~}\n\n",
       "Invalid template control keyword@19,10-19,15"},
      {"scripts.zvcomponent.vexl", "%{~ endif }", "", "Unexpected end of template@30,1-30,8"},
      {"scripts.zvcomponent.vexl", "${host}", "${host", "Invalid multi-line string@18,42-19,1"},
      {"data.zvcomponent.vexl", "b.name... if b.versioned", "b.name... if", "Invalid expression@35,88-35,89"},
      {"data.zvdeploy.vexl", "{ name = \"raw\", versioned = true", "{ name = \"raw\" versioned = true",
       "Missing attribute separator@7,22-7,31"},
      {"nested.zvcomponent.vexl", "private_subnet_ids[*].id", "private_subnet_ids[*.id",
       "Missing close bracket on splat index@27,61-27,62"},
      {"orchestrate.zvdeploy.vexl", "context.plan.changes.remove == 0", "context.plan.changes. == 0",
       "Invalid attribute name@7,39-7,41"},
      {"functions.zvcomponent.vexl", "format(\"%s %s\", var.extra_args...)", "format(\"%s %s\", var.extra_args..., 1)",
       "Missing closing parenthesis@17,46-17,49"},
      {"functions.zvcomponent.vexl", "provider::cloud::arn_parse(", "provider::cloud::(",
       "Missing function name@18,33-18,34"},
      {"outputs.zvcomponent.vexl", "nodes[0].name", "nodes[0.name", "Missing close bracket on index@32,3-32,4"},
      {"monitoring.zvcomponent.vexl", "\"receiver-${i}\" => email", "\"receiver-${i}\" => email =>",
       "Invalid 'for' expression@29,79-29,81"},
      {"layout.zvcomponent.vexl", "(local.key)         = \"from", "(local.key          = \"from",
       "Unbalanced parentheses@7,25-7,26"},
      {"identity.zvdeploy.vexl", "{ \"owner\" : \"platform\",", "{ \"owner\" \"platform\",",
       "Missing key/value separator@20,36-20,37"},
  };
  for (const Broken& c : cases) {
    // Checked first because the lookup below would quietly insert an empty text for a name that is
    // not in the corpus.
    ASSERT_EQ(files.count(c.file), 1u) << c.file;
    // A copy, so that each case breaks the original text and edits do not pile up across cases on
    // the same file.
    std::string src = files[c.file];
    size_t at = src.find(c.from);
    // Catches a corpus file that has drifted from its case; with npos the replacement would throw
    // and end the remaining cases.
    ASSERT_NE(at, std::string::npos) << c.file << ": " << c.from;
    src.replace(at, std::string_view(c.from).size(), c.to);
    auto res = parseFile(c.file, src);
    // There is no first diagnostic to read in this situation, so the failure is recorded and the
    // loop goes on to the next case.
    if (res.Diags.empty()) {
      ADD_FAILURE() << c.file << ": no diagnostic for " << c.to;
      continue;
    }
    const auto& d = res.Diags[0];
    // Only the first report is compared. The full list goes into the failure message, since later
    // ones may just follow from the first.
    EXPECT_EQ(d->Summary + "@" + rng(d->Subject), c.first) << c.file << ": " << c.to << "\n" << diagString(res.Diags);
    const auto* body = dynamic_cast<const Body*>(res.File->Body.get());
    // The tree of a broken file must still pass the same check, measured against the length after
    // the replacement.
    EXPECT_EQ(verifyParse(*body, res.Diags, vexl::Pos{1, 1, 0}, src.size()), "") << c.file;
  }
}

// A function of any arguments whose result is not known: enough for
// evaluation to run through every other kind of node.
dynval::Function anyFunction() {
  dynval::Parameter any;
  any.Name = "args";
  any.Type = dynval::DynamicPseudoType();
  // Null is accepted so that an argument evaluating to null does not stop the call.
  any.AllowNull = true;
  dynval::FunctionSpec spec;
  // There is a variadic parameter and no fixed one, so a call fits with any number of arguments,
  // including none.
  spec.VarParam = any;
  spec.Type = [](const std::vector<Value>&) -> errors::Result<dynval::Type> { return dynval::DynamicPseudoType(); };
  spec.Impl = [](const std::vector<Value>&, const dynval::Type&) -> errors::Result<Value> {
    return dynval::DynamicVal();
  };
  return dynval::Function(std::move(spec));
}

// The names of the functions called anywhere in a tree.
class callNames final : public Walker {
 public:
  vexl::Diagnostics Enter(const Node& n) override {
    // Names are gathered on entry and a set keeps them, so repeated and nested calls to one
    // function need a single definition later.
    if (auto call = dynamic_cast<const FunctionCallExpr*>(&n)) Names.insert(call->Name);
    return {};
  }
  vexl::Diagnostics Exit(const Node&) override { return {}; }

  std::set<std::string> Names;
};

TEST(Corpus, EveryArgumentEvaluates) {
  // Type constraints are read by their consumers, not evaluated.
  const std::set<std::string> notEvaluated = {"type"};
  // The map returned by corpus lives until the loop ends, which keeps name and src valid in the
  // body.
  for (const auto& [name, src] : corpus()) {
    auto res = parseFile(name, src);
    ASSERT_TRUE(res.Diags.empty()) << name;
    std::vector<std::pair<std::string, const Attribute*>> args;
    collectArguments(dynamic_cast<const Body&>(*res.File->Body), "", args);
    for (const auto& [path, attr] : args) {
      // The match is on the argument's own name, so an argument called "type" is skipped at any
      // depth.
      if (notEvaluated.count(std::string(attr->Name()))) continue;
      // Each argument gets its own context holding just the names it uses, so nothing defined for
      // one can hide a name that another fails to report.
      auto ctx = std::make_shared<vexl::EvalContext>();
      // Both maps have to be created before they are dereferenced below.
      ctx->Variables.emplace();
      ctx->Functions.emplace();
      // Defining the root name is enough: for var.environment, "var" becomes an unknown value and
      // the steps after it are applied to that.
      for (const auto& t : attr->Expr->Variables()) (*ctx->Variables)[t.RootName()] = dynval::DynamicVal();
      callNames calls;
      Walk(*attr->Expr, calls);
      for (const auto& fn : calls.Names) (*ctx->Functions)[fn] = anyFunction();
      auto [v, diags] = attr->Expr->Value(ctx);
      // Only errors count here, unlike in the parse check above, which accepts no diagnostics at
      // all.
      EXPECT_FALSE(diags.HasErrors()) << name << " " << path << ": " << diags.Error();
    }
  }
}

// A function of one string with a real result, for the end-to-end runs.
dynval::Function stringFunction(std::function<std::string(std::string)> fn) {
  dynval::Parameter p;
  p.Name = "str";
  p.Type = dynval::StringType();
  dynval::FunctionSpec spec;
  spec.Params = {p};
  spec.Type = [](const std::vector<Value>&) -> errors::Result<dynval::Type> { return dynval::StringType(); };
  // The function is captured by value because the returned object outlives this call.
  spec.Impl = [fn](const std::vector<Value>& args, const dynval::Type&) -> errors::Result<Value> {
    return dynval::StringVal(fn(args[0].AsString()));
  };
  return dynval::Function(std::move(spec));
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The body of the block of the given type and first label.
const Body& blockBody(const Body& body, const std::string& type, const std::string& label) {
  for (const auto& b : *body.Blocks) {
    // The label count is tested before the first label is read, so blocks without labels are
    // passed over. With several matches the first one wins.
    if (b->Type() == type && !b->Labels().empty() && b->Labels()[0] == label) return *b->Body;
  }
  ADD_FAILURE() << "no block " << type << " " << label;
  // A reference has to be returned, so after recording the failure the outer body stands in and
  // the caller can go on.
  return body;
}

// The value of a block's argument, evaluated with ctx.
Value argumentValue(const ParseConfigResult& file, const std::string& type, const std::string& label,
                    const std::string& name, const std::shared_ptr<const vexl::EvalContext>& ctx) {
  // Only top-level blocks are searched, and the body belongs to the parse result passed in.
  const Body& body = blockBody(dynamic_cast<const Body&>(*file.File->Body), type, label);
  auto attr = body.Attributes->find(name);
  if (attr == body.Attributes->end()) {
    ADD_FAILURE() << "no argument " << name;
    // An unknown value lets the caller continue to its own checks; the failure is already
    // recorded.
    return dynval::DynamicVal();
  }
  auto [v, diags] = attr->second->Expr->Value(ctx);
  EXPECT_TRUE(diags.empty()) << name << ": " << diags.Error();
  return v;
}

// A deployment's inputs feed the variables of the component file, whose
// inputs then evaluate to known values: heredocs with indentation removal,
// templates with for directives, for-expressions and calls on the way.
TEST(Corpus, DeploymentInputsThroughComponentInputs) {
  auto files = corpus();
  auto deploy = parseFile("monitoring.zvdeploy.vexl", files["monitoring.zvdeploy.vexl"]);
  auto component = parseFile("monitoring.zvcomponent.vexl", files["monitoring.zvcomponent.vexl"]);
  ASSERT_TRUE(deploy.Diags.empty() && component.Diags.empty());

  // Evaluated in an empty context, so the deployment's inputs may not refer to variables or
  // functions.
  Value inputs = argumentValue(deploy, "deployment", "ops", "inputs", std::make_shared<vexl::EvalContext>());
  ASSERT_TRUE(inputs.IsWhollyKnown()) << inputs.DebugString();
  auto ctx = std::make_shared<vexl::EvalContext>();
  // The whole inputs object becomes "var", so an expression such as var.name in the component
  // reads the deployment input of that name.
  ctx->Variables = std::map<std::string, Value>{{"var", inputs}};
  ctx->Functions = std::map<std::string, dynval::Function>{
      {"title", stringFunction([](std::string s) {
         // Only the first character is raised, so "memory" becomes "Memory". The check is needed
         // because an empty string has no character to write to.
         if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
         return s;
       })},
      {"jsonencode", anyFunction()},
      {"keys", anyFunction()},
  };
  Value alerts = argumentValue(component, "component", "alerts", "inputs", ctx);
  // Only the type is checked for the whole object, since results of jsonencode and keys are
  // unknown here. The parts that must be known are checked one by one below.
  ASSERT_TRUE(alerts.type().IsObject()) << alerts.DebugString();

  Value rules = alerts.GetAttr("rules");
  ASSERT_TRUE(rules.IsWhollyKnown()) << rules.DebugString();
  ASSERT_EQ(rules.LengthInt(), 3);
  // Object attributes are iterated in name order: cpu, disk, memory.
  const auto& list = rules.AsValues();
  EXPECT_EQ(list[0].GetAttr("name").AsString(), "cpu-high");
  EXPECT_EQ(list[0].GetAttr("expression").AsString(), "avg(cpu_usage) > 75");
  EXPECT_EQ(list[0].GetAttr("severity").AsString(), "warning");
  EXPECT_EQ(list[1].GetAttr("severity").AsString(), "critical");
  // The expected text has no leading spaces, keeps its blank line and ends with a newline, which
  // together pin how the indented heredoc is read.
  EXPECT_EQ(list[2].GetAttr("description").AsString(),
            "Memory usage is above 85 percent.\n\nRunbook: https://runbooks.example.com/memory\n");

  Value receivers = alerts.GetAttr("receivers");
  ASSERT_TRUE(receivers.IsWhollyKnown()) << receivers.DebugString();
  // The keys come from the template "receiver-${i}", so the numbering starts at 0.
  EXPECT_EQ(receivers.GetAttr("receiver-0").AsString(), "oncall@example.com");
  EXPECT_EQ(receivers.GetAttr("receiver-1").AsString(), "team@example.com");

  // A heredoc without indentation removal, with escaped sequences.
  auto scripts = parseFile("scripts.zvcomponent.vexl", files["scripts.zvcomponent.vexl"]);
  auto scriptsCtx = std::make_shared<vexl::EvalContext>();
  // One host is enough for the loop to give a single line, and admin_users is an empty object so
  // that iterating over it yields nothing.
  scriptsCtx->Variables = std::map<std::string, Value>{
      {"var", dynval::ObjectVal({{"hosts", dynval::TupleVal({dynval::StringVal("lab-1")})},
                                 {"admin_users", dynval::EmptyObjectVal()}})}};
  scriptsCtx->Functions = std::map<std::string, dynval::Function>{
      {"upper", stringFunction(upper)}, {"length", anyFunction()}, {"join", anyFunction()}};
  Value bootstrap = argumentValue(scripts, "component", "bootstrap", "inputs", scriptsCtx);
  // The host "lab-1" passes through upper to give LAB-1. The context defines only "var", so if the
  // escaped sequence were interpolated, argumentValue would record a diagnostic for
  // not_interpolated.
  EXPECT_EQ(bootstrap.GetAttr("motd").AsString(),
            "Welcome to LAB-1.\nLiteral sequences: ${not_interpolated} and %{ not_a_directive }.\n");
}

}  // namespace
}  // namespace vexlsyntax
