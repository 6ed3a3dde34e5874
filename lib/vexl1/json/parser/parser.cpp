/*
 * Turns the text of a JSON document into a syntax tree by recursive descent, then reshapes that
 * tree. Parse builds one parser, whose methods call each other down from root() and pull tokens
 * one at a time through scan(). There is no put-back: a scanned token is gone from the input, and
 * a method judges how the one below it ended by looking at the shared tok_. Once the whole tree
 * stands, flattenObjects rewrites its object lists in place.
 */
#include "lib/vexl1/json/parser/parser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "lib/vexl1/json/scanner/scanner.h"
#include "lib/vexl1/vexl/parser/parser.h"
#include "platform/text/format.h"

namespace vexl1::json::parser {

using token::Type;

namespace {

using vexl1::parser::errEofToken;
using vexl1::parser::result;

// Must stay where it was built: the handler set in the constructor holds this, so a copied or
// moved parser would report into the old one.
class parser {
 public:
  // src must outlive the parser.
  explicit parser(std::string_view src) : sc_(src) {
    sc_.Error = [this](const token::Pos& pos, const std::string& msg) {
      scanErr_ = errors::New(pos.String() + ": " + msg);
    };
  }

  errors::Result<std::shared_ptr<ast::File>> parse() {
    auto [list, err] = root();
    // Tested before err and even when root() succeeded: 01 still arrives as a Number token, so
    // {"a": 01} parses without err and only scanErr_ makes it fail.
    if (!scanErr_.ok()) return scanErr_;
    if (!err.ok()) return err;
    // Changes the list through the shared pointer, so it has to run before list is moved into the
    // file.
    flattenObjects(list);
    auto f = std::make_shared<ast::File>();
    f->Node = std::move(list);
    return f;
  }

 private:
  // The reference is to tok_ itself, so the next scan(), even one made inside a called method,
  // overwrites what it shows.
  const token::Token& scan() { return tok_ = sc_.Scan(); }

  result<ast::ObjectList> root();
  result<ast::ObjectList> objectList();
  result<ast::ObjectItem> objectItem();
  result<ast::Node> objectValue();
  result<ast::ObjectType> objectType();
  result<ast::ListType> listType();

  scanner::Scanner sc_;
  errors::Error scanErr_;  // the scanner's last report
  token::Token tok_;       // the current token
  // Counts open objects only; nested lists are read by one loop and add nothing.
  int depth_ = 0;
};

result<ast::ObjectList> parser::root() {
  const token::Token& t = scan();
  switch (t.Type) {
    case Type::LBrace: {
      auto [obj, err] = objectType();
      if (!err.ok()) return {nullptr, err};
      return {obj->List, nullptr};
    }
    case Type::Eof:
      return {nullptr, errEofToken};
    default:
      return {nullptr, text::Errorf("Expected object, got unknown token: %s", t.String())};
  }
}

result<ast::ObjectType> parser::objectType() {
  vexl1::parser::nestGuard nest(depth_);
  // Here tok_ is still the {, so the RBrace test below lets this error pass up through each
  // enclosing object.
  if (nest.tooDeep()) return {nullptr, errors::New("nesting too deep")};
  // An error with tok_ at } counts as the object's end: in {} and in {"a": 1,} objectItem() meets
  // } where a key should be, and the items read so far are kept.
  auto [list, err] = objectList();
  // The list consumed the token that ended it, whatever it was.
  if (!err.ok() && tok_.Type != Type::RBrace) return {nullptr, err};
  auto obj = std::make_shared<ast::ObjectType>();
  obj->List = std::move(list);
  return {obj, nullptr};
}

result<ast::ObjectList> parser::objectList() {
  auto list = std::make_shared<ast::ObjectList>();
  for (;;) {
    auto [item, err] = objectItem();
    // The end of the input closes the list without an error, and an item cut short by it is
    // dropped: {"a": 1, "b": leaves only a.
    if (err == errEofToken) break;
    if (!err.ok()) return {list, err};
    list->Add(std::move(item));
    // A token that is no comma is consumed here too. Normally it is the }, but in {"a": 1 "b": 2}
    // it is the string "b".
    if (scan().Type != Type::Comma) break;
  }
  return {list, nullptr};
}

result<ast::ObjectItem> parser::objectItem() {
  auto item = std::make_shared<ast::ObjectItem>();
  for (;;) {
    const token::Token& t = scan();
    if (t.Type == Type::String) {
      item->Keys.push_back(std::make_shared<ast::ObjectKey>(t.VEXLToken()));
      continue;
    }
    // A colon before the first key does not match and falls to the last return, as "expected:
    // STRING got: COLON".
    if (t.Type == Type::Colon && !item->Keys.empty()) break;
    if (t.Type == Type::Eof) return {nullptr, errEofToken};
    if (t.Type == Type::Illegal) return {nullptr, errors::New("illegal")};
    return {nullptr, errors::New("expected: STRING got: " + token::String(t.Type))};
  }
  // Taken now, while tok_ is the colon; objectValue() moves it on.
  item->Assign = tok_.Pos;
  auto [val, err] = objectValue();
  if (!err.ok()) return {nullptr, err};
  item->Val = std::move(val);
  return {item, nullptr};
}

result<ast::Node> parser::objectValue() {
  const token::Token& t = scan();
  switch (t.Type) {
    case Type::Number:
    case Type::Float:
    case Type::Bool:
    case Type::Null:
    case Type::String:
      return {std::make_shared<ast::LiteralType>(t.VEXLToken()), nullptr};
    case Type::LBrack:
      return listType();
    case Type::LBrace:
      return objectType();
    case Type::Eof:
      return {nullptr, errEofToken};
    default:
      return {nullptr, text::Errorf("Expected object value, got unknown token: %s", t.String())};
  }
}

result<ast::ListType> parser::listType() {
  auto list = std::make_shared<ast::ListType>();
  for (;;) {
    const token::Token& t = scan();
    switch (t.Type) {
      case Type::Number:
      case Type::Float:
      case Type::String:
        list->Add(std::make_shared<ast::LiteralType>(t.VEXLToken()));
        break;
      case Type::Bool:    // a boolean element is dropped
      case Type::LBrack:  // a nested list's elements join this one; its ] ends both
      case Type::Comma:   // commas are optional
        break;
      case Type::LBrace: {
        auto [obj, err] = objectType();
        if (!err.ok()) return {nullptr, err};
        list->Add(std::move(obj));
        break;
      }
      case Type::RBrack:
        return {list, nullptr};
      // Null lands here, although objectValue() takes it as a literal. So does Eof, which
      // therefore fails the parse instead of quietly closing the value as it does in an object.
      default:
        return {nullptr, errors::New("unexpected token while parsing list: " + token::String(t.Type))};
    }
  }
}

// A new item for one inner value of item, with the given keys and item's
// Assign and comments.
std::shared_ptr<ast::ObjectItem> derived(const ast::ObjectItem& item, std::vector<std::shared_ptr<ast::ObjectKey>> keys,
                                         ast::NodePtr val) {
  auto out = std::make_shared<ast::ObjectItem>();
  out->Keys = std::move(keys);
  out->Val = std::move(val);
  out->Assign = item.Assign;
  out->LeadComment = item.LeadComment;
  out->LineComment = item.LineComment;
  return out;
}

// Works from the back: the last item is popped first, inner values are pushed in source order, and
// the final reverse restores that order. New items go back on the stack, so deeper levels join as
// well: {"resource": {"x": {"y": {"ami": "z"}}}} becomes resource x, then resource x y, and stops
// there because the value of ami is no object.
void flattenList(ast::ObjectList& list) {
  std::vector<std::shared_ptr<ast::ObjectItem>> stack(list.Items.begin(), list.Items.end());
  std::vector<std::shared_ptr<ast::ObjectItem>> out;
  while (!stack.empty()) {
    auto item = std::move(stack.back());
    stack.pop_back();
    if (auto* obj = ast::as<ast::ObjectType>(item->Val.get())) {
      const auto& inner = obj->List->Items;
      // all_of is true for an empty range, so without the first test {"a": {}} would be replaced
      // by zero items and a would vanish. A single inner value that is no object keeps the whole
      // item as it is.
      bool objects = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](const auto& i) {
        return ast::as<ast::ObjectType>(i->Val.get()) != nullptr;
      });
      if (objects) {
        for (const auto& i : inner) {
          auto keys = item->Keys;
          keys.insert(keys.end(), i->Keys.begin(), i->Keys.end());
          stack.push_back(derived(*item, std::move(keys), i->Val));
        }
        continue;
      }
    } else if (auto* l = ast::as<ast::ListType>(item->Val.get())) {
      bool objects = !l->List.empty() && std::all_of(l->List.begin(), l->List.end(), [](const auto& e) {
        return ast::as<ast::ObjectType>(e.get()) != nullptr;
      });
      if (objects) {
        // List elements have no keys of their own, so each new item repeats the outer keys: {"a":
        // [{"b": 1}, {"c": 2}]} gives two items a.
        for (const auto& e : l->List) stack.push_back(derived(*item, item->Keys, e));
        continue;
      }
    }
    out.push_back(std::move(item));
  }
  std::reverse(out.begin(), out.end());
  list.Items = std::move(out);
}

}  // namespace

void flattenObjects(const ast::NodePtr& node) {
  // flattenList replaces the items inside the node, so the node itself goes back unchanged.
  ast::Walk(node, [](const ast::NodePtr& n) -> std::pair<ast::NodePtr, bool> {
    if (auto* list = ast::as<ast::ObjectList>(n.get())) flattenList(*list);
    return {n, true};
  });
}

errors::Result<std::shared_ptr<ast::File>> Parse(std::string_view src) {
  parser p(src);
  return p.parse();
}

}  // namespace vexl1::json::parser
