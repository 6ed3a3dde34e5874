/*
 * Builds the syntax tree by recursive descent over the scanner's tokens, with one token of
 * pushback. Parse first drops the carriage returns of line ends, then runs one parser, whose
 * methods call one another as objects and lists nest. They read through scan, which leaves the
 * current token in tok_ and sets comments aside: in comments_ for the File, and in leadComment_ or
 * lineComment_ until an item or literal takes them. Errors travel up beside each result, while the
 * scanner's reports wait in scanErr_ and take precedence at the end.
 */
#include "lib/vexl1/vexl/parser/parser.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "lib/vexl1/vexl/scanner/scanner.h"
#include "platform/text/format.h"

namespace vexl1::parser {

using token::Type;

errors::Error NewPosError(token::Pos pos, errors::Error err) {
  return errors::Error(std::make_shared<PosError>(std::move(pos), std::move(err)));
}

errors::Error NewPosError(token::Pos pos, std::string msg) {
  return NewPosError(std::move(pos), errors::New(std::move(msg)));
}

// Marks the end of the source, which objectList takes as the end of its items and does not pass
// on.
const errors::Error errEofToken = errors::New("EOF token found");

namespace {

class parser {
 public:
  // src must outlive the parser.
  explicit parser(std::string_view src) : sc_(src) {
    // The callback holds this, so a parser must stay where it was built and not be copied or
    // moved.
    sc_.Error = [this](const token::Pos& pos, const std::string& msg) { scanErr_ = NewPosError(pos, msg); };
  }

  // To be called once: it uses up the scanner and moves the comments out.
  errors::Result<std::shared_ptr<ast::File>> parse() {
    auto [list, err] = objectList(false);
    // Scanner reports do not stop the descent, so they are looked at here, and before err: a bad
    // token often causes a parser error too, and the scanner's report names the cause. It fails
    // the parse even when a list was built.
    if (!scanErr_.ok()) return scanErr_;
    if (!err.ok()) return err;
    auto f = std::make_shared<ast::File>();
    f->Node = std::move(list);
    f->Comments = std::move(comments_);
    return f;
  }

 private:
  // The next token that is no comment; comments on the way become groups,
  // and pending lead and line comments.
  const token::Token& scan();
  // Only one token can go back. It stays readable in tok_, so scan followed by unscan is a peek.
  void unscan() { pushedBack_ = true; }
  // Comments from the current one on, while each starts at most slack
  // lines after the end of the one before; gives the group and its last
  // line.
  std::pair<ast::CommentGroupPtr, int64_t> commentGroup(int slack);

  result<ast::ObjectList> objectList(bool inBraces);
  result<ast::ObjectItem> objectItem();
  std::pair<std::vector<std::shared_ptr<ast::ObjectKey>>, errors::Error> objectKeys();
  result<ast::Node> objectValue();
  // objectType and listType start with their opening bracket already in tok_; the other methods
  // scan their own first token.
  result<ast::ObjectType> objectType();
  result<ast::ListType> listType();

  scanner::Scanner sc_;
  errors::Error scanErr_;  // the scanner's last report
  token::Token tok_;       // the current token
  token::Token prev_;      // the token before it
  bool pushedBack_ = false;
  std::vector<ast::CommentGroupPtr> comments_;
  ast::CommentGroupPtr leadComment_;
  ast::CommentGroupPtr lineComment_;
  int depth_ = 0;
};

const token::Token& parser::scan() {
  if (pushedBack_) {
    pushedBack_ = false;
    return tok_;
  }
  prev_ = std::move(tok_);
  tok_ = sc_.Scan();
  if (tok_.Type != Type::Comment) return tok_;

  if (tok_.Pos.Line == prev_.Pos.Line) {
    // A comment behind a token on its line: a line comment, when what
    // follows the group stands on another line.
    auto [group, end] = commentGroup(0);
    if (tok_.Pos.Line != end) lineComment_ = std::move(group);
  }
  ast::CommentGroupPtr last;
  int64_t end = -1;
  while (tok_.Type == Type::Comment) std::tie(last, end) = commentGroup(1);
  // Only the last group can lead the token; one set off by a blank line does not. Closing brackets
  // are left out because nothing takes a lead comment for them, and it would stay pending for the
  // next item.
  if (end + 1 == tok_.Pos.Line && tok_.Type != Type::RBrace && tok_.Type != Type::RBrack) {
    leadComment_ = std::move(last);  // the group ends on the line before the token
  }
  return tok_;
}

std::pair<ast::CommentGroupPtr, int64_t> parser::commentGroup(int slack) {
  auto group = std::make_shared<ast::CommentGroup>();
  int64_t end = tok_.Pos.Line;
  // The first pass always succeeds, since end starts at the current comment's own line, so a group
  // is never empty.
  while (tok_.Type == Type::Comment && tok_.Pos.Line <= end + slack) {
    end = tok_.Pos.Line;
    if (tok_.Text.size() > 1 && tok_.Text[1] == '*') end += std::count(tok_.Text.begin(), tok_.Text.end(), '\n');
    group->List.push_back(ast::Comment{tok_.Pos, std::move(tok_.Text)});
    tok_ = sc_.Scan();
  }
  comments_.push_back(group);
  return {std::move(group), end};
}

result<ast::ObjectList> parser::objectList(bool inBraces) {
  auto list = std::make_shared<ast::ObjectList>();
  for (;;) {
    if (inBraces) {
      // A peek: the closing brace is left for objectType to read. At the top level there is no
      // such test, so a stray brace fails in objectKeys.
      scan();
      unscan();
      if (tok_.Type == Type::RBrace) break;
    }
    auto [item, err] = objectItem();
    if (err == errEofToken) break;
    if (!err.ok()) return {list, err};
    list->Add(std::move(item));
    if (scan().Type != Type::Comma) unscan();  // a comma after an item is optional
  }
  return {list, nullptr};
}

result<ast::ObjectItem> parser::objectItem() {
  auto [keys, err] = objectKeys();
  // Keys with nothing behind them are an error, not the end of the list. Clearing err here sends
  // them to the default case below; otherwise objectList would drop them silently.
  if (!keys.empty() && err == errEofToken) err = nullptr;
  if (!keys.empty() && !err.ok() && tok_.Type == Type::RBrace) {
    // The enclosing object must not take this brace for its end: the item
    // fails below instead.
    err = nullptr;
    tok_.Type = Type::Eof;
  }
  if (!err.ok()) return {nullptr, err};

  auto item = std::make_shared<ast::ObjectItem>();
  item->Keys = std::move(keys);
  // Taken before the value is parsed, or the first item inside a nested object would get it. The
  // move also empties the pending pointer, so a comment is attached once.
  if (leadComment_) item->LeadComment = std::move(leadComment_);

  switch (tok_.Type) {
    case Type::Assign: {
      item->Assign = tok_.Pos;
      auto [val, verr] = objectValue();
      if (!verr.ok()) return {nullptr, verr};
      item->Val = std::move(val);
      break;
    }
    case Type::LBrace: {
      auto [val, verr] = objectType();
      if (!verr.ok()) return {nullptr, verr};
      item->Val = std::move(val);
      break;
    }
    default: {
      std::string names;
      for (const auto& k : item->Keys) names += (names.empty() ? "" : " ") + k->Token.Text;
      return {nullptr, NewPosError(tok_.Pos, text::Sprintf("key '%s' expected start of object ('{') or assignment ('=')",
                                                             names))};
    }
  }

  if (lineComment_) item->LineComment = std::move(lineComment_);
  // A comment behind the value on the key's line is the item's line comment.
  scan();
  if (!item->Keys.empty() && item->Val->Pos().Line == item->Keys.front()->Pos().Line && lineComment_) {
    item->LineComment = std::move(lineComment_);
  }
  // The token goes back for objectList, but a lead comment read on the way stays pending for the
  // next item.
  unscan();
  return {item, nullptr};
}

std::pair<std::vector<std::shared_ptr<ast::ObjectKey>>, errors::Error> parser::objectKeys() {
  std::vector<std::shared_ptr<ast::ObjectKey>> keys;
  for (;;) {
    const token::Token& t = scan();
    switch (t.Type) {
      case Type::Eof:
        return {std::move(keys), errEofToken};
      case Type::Assign:
        // "=" takes exactly one key; an object may follow any number.
        if (keys.size() > 1) {
          return {{}, NewPosError(t.Pos, "nested object expected: LBRACE got: " + token::String(t.Type))};
        }
        if (keys.empty()) return {{}, NewPosError(t.Pos, "no object keys found!")};
        return {std::move(keys), nullptr};
      case Type::LBrace:
        if (keys.empty()) return {{}, NewPosError(t.Pos, "expected: IDENT | STRING got: " + token::String(t.Type))};
        return {std::move(keys), nullptr};
      case Type::Ident:
      case Type::String:
        // The key copies the token, because t refers to tok_ and the next scan overwrites it.
        keys.push_back(std::make_shared<ast::ObjectKey>(t));
        break;
      case Type::Illegal:
        return {std::move(keys), NewPosError(t.Pos, "illegal character")};
      default:
        // The keys go back with the error so that objectItem can see that some were read: in "a {
        // b }" it gets b and reports that key as lacking a value.
        return {std::move(keys),
                NewPosError(t.Pos, "expected: IDENT | STRING | ASSIGN | LBRACE got: " + token::String(t.Type))};
    }
  }
}

result<ast::Node> parser::objectValue() {
  const token::Token& t = scan();
  switch (t.Type) {
    case Type::Number:
    case Type::Float:
    case Type::Bool:
    case Type::String:
    case Type::Heredoc:
      return {std::make_shared<ast::LiteralType>(t), nullptr};
    case Type::LBrace:
      return objectType();
    case Type::LBrack:
      return listType();
    case Type::Eof:
      return {nullptr, errEofToken};
    default:
      return {nullptr, NewPosError(t.Pos, "Unknown token: " + t.String())};
  }
}

result<ast::ObjectType> parser::objectType() {
  // Objects and lists hand the same depth_ to the guard, so nesting that mixes them counts toward
  // one limit. The limit bounds the recursion.
  nestGuard nest(depth_);
  if (nest.tooDeep()) return {nullptr, NewPosError(tok_.Pos, "nesting too deep")};
  auto obj = std::make_shared<ast::ObjectType>();
  obj->Lbrace = tok_.Pos;
  auto [list, err] = objectList(true);
  if (!err.ok() && tok_.Type != Type::RBrace) return {nullptr, err};
  const token::Token& t = scan();
  if (t.Type != Type::RBrace) {
    return {nullptr, NewPosError(t.Pos, "object expected closing RBRACE got: " + token::String(t.Type))};
  }
  obj->List = std::move(list);
  obj->Rbrace = t.Pos;
  return {obj, nullptr};
}

result<ast::ListType> parser::listType() {
  nestGuard nest(depth_);
  if (nest.tooDeep()) return {nullptr, NewPosError(tok_.Pos, "nesting too deep")};
  auto list = std::make_shared<ast::ListType>();
  list->Lbrack = tok_.Pos;
  bool needComma = false;
  for (;;) {
    const token::Token& t = scan();
    // A copy, because t refers to tok_, which a nested object or list moves on. Errors from inside
    // are then reported at the opening bracket of the element.
    const token::Pos at = t.Pos;
    // "[1 2]" fails here, while "[1,]" is accepted, since a closing bracket may follow a comma.
    if (needComma && t.Type != Type::Comma && t.Type != Type::RBrack) {
      return {nullptr, NewPosError(at, "error parsing list, expected comma or list end, got: " + token::String(t.Type))};
    }
    switch (t.Type) {
      case Type::Number:
      case Type::Float:
      case Type::Bool:
      case Type::String:
      case Type::Heredoc: {
        auto lit = std::make_shared<ast::LiteralType>(t);
        if (leadComment_) lit->LeadComment = std::move(leadComment_);
        list->Add(std::move(lit));
        needComma = true;
        break;
      }
      case Type::Comma: {
        // A comment behind the comma on its line is the last literal's line
        // comment.
        scan();
        // The scan above read the comment: in "1, # one" it is pending only once the token after
        // the comma is asked for.
        if (lineComment_ && !list->List.empty()) {
          if (auto* lit = ast::as<ast::LiteralType>(list->List.back().get())) {
            lit->LineComment = std::move(lineComment_);
          }
        }
        unscan();
        needComma = false;
        break;
      }
      case Type::LBrace: {
        auto [obj, err] = objectType();
        if (!err.ok()) {
          return {nullptr, NewPosError(at, text::Sprintf("error while trying to parse object within list: %s", err))};
        }
        list->Add(std::move(obj));
        needComma = true;
        break;
      }
      case Type::LBrack: {
        auto [inner, err] = listType();
        if (!err.ok()) {
          return {nullptr, NewPosError(at, text::Sprintf("error while trying to parse list within list: %s", err))};
        }
        list->Add(std::move(inner));
        needComma = false;  // none is needed after a nested list
        break;
      }
      case Type::RBrack:
        list->Rbrack = at;
        return {list, nullptr};
      default:
        return {nullptr, NewPosError(at, "unexpected token while parsing list: " + token::String(t.Type))};
    }
  }
}

// src with every carriage return directly before a newline dropped, in one
// pass from the front; nullopt when there is none.
std::optional<std::string> withoutCRLF(std::string_view src) {
  // For "a\r\nb" the match is at 1: "a" is copied, from becomes 2, and the rest "\nb" follows. Of
  // two carriage returns before a newline only the second is dropped, as the output is not
  // searched again.
  size_t at = src.find("\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(src.size());
  size_t from = 0;
  while (at != std::string_view::npos) {
    out.append(src.substr(from, at - from));
    from = at + 1;  // keep the newline
    at = src.find("\r\n", from + 1);
  }
  out.append(src.substr(from));
  return out;
}

}  // namespace

errors::Result<std::shared_ptr<ast::File>> Parse(std::string_view src) {
  // The parser holds only a view, so lf must live until parse returns. Without such line ends src
  // is read directly and nothing is copied.
  std::optional<std::string> lf = withoutCRLF(src);
  parser p(lf ? std::string_view(*lf) : src);
  return p.parse();
}

}  // namespace vexl1::parser
