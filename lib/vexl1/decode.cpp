/*
 * Walks a version-1 syntax tree and a typed target side by side and writes into the target's
 * storage through its Type. decode looks at the target's kind and hands over to the method for it;
 * the methods for maps, pointers, lists and records call decode again for what they hold, so
 * control descends both structures together. The state they share is stack_, the kinds entered so
 * far, which decodeInterface reads to choose between one map and a list of maps. A generic target
 * first gets an empty value of the shape found in the tree and is then decoded again as that.
 */
#include "lib/vexl1/decode.h"

#include <algorithm>
#include <deque>
#include <set>
#include <type_traits>
#include <utility>

#include "lib/vexl1/vexl/parser/parser.h"
#include "platform/flag/flag.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace vexl1 {

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Bool: return "bool";
    case Kind::Int8: return "int8";
    case Kind::Int16: return "int16";
    case Kind::Int32: return "int32";
    case Kind::Int64: return "int64";
    case Kind::Uint8: return "uint8";
    case Kind::Uint16: return "uint16";
    case Kind::Uint32: return "uint32";
    case Kind::Uint64: return "uint64";
    case Kind::Float32: return "float32";
    case Kind::Float64: return "float64";
    case Kind::String: return "string";
    case Kind::Interface: return "interface";
    case Kind::Map: return "map";
    case Kind::Ptr: return "ptr";
    case Kind::Slice: return "slice";
    case Kind::Array: return "array";
    case Kind::Struct: return "struct";
  }
  // Reached for a Kind that matches no case above; the error texts then still have a word to
  // print.
  return "invalid";
}

std::string nodeTypeName(const ast::Node* node) {
  if (node == nullptr) return "<nil>";
  switch (node->kind()) {
    case ast::NodeKind::File: return "*ast.File";
    case ast::NodeKind::ObjectList: return "*ast.ObjectList";
    case ast::NodeKind::ObjectItem: return "*ast.ObjectItem";
    case ast::NodeKind::ObjectKey: return "*ast.ObjectKey";
    case ast::NodeKind::LiteralType: return "*ast.LiteralType";
    case ast::NodeKind::ListType: return "*ast.ListType";
    case ast::NodeKind::ObjectType: return "*ast.ObjectType";
  }
  return "<nil>";
}

const Type& findNodeType() { return TypeOf<ast::NodePtr>(); }

namespace {

using token::Type::Bool;
using token::Type::Float;
using token::Type::Heredoc;
using token::Type::Number;
using token::Type::String;

// err at node's position (the zero position for no node).
errors::Error posErr(const ast::NodePtr& node, errors::Error err) {
  return parser::NewPosError(node ? node->Pos() : token::Pos{}, std::move(err));
}

const ast::LiteralType* literal(const ast::NodePtr& node) { return ast::as<ast::LiteralType>(node.get()); }

// The value of a STRING or HEREDOC token, or why it has none.
errors::Result<std::string> stringValue(const std::string& name, const ast::NodePtr& node, const token::Token& tok) {
  // Call this for STRING and HEREDOC tokens only, since std::get throws on a value of another
  // type; decodeInt and decodeString test the token first.
  auto v = tok.Value();
  if (!v.ok()) return posErr(node, text::Errorf("%s: %w", name, v.error()));
  return std::get<std::string>(std::move(*v));  // both types hold strings
}

// The text of a key, which the parsers make of identifiers and strings.
errors::Result<std::string> keyText(const std::string& name, const ast::ObjectKey& key) {
  // Needs a key to be there: both callers test Keys.empty() before they pass Keys.front().
  auto v = key.Token.Value();
  if (!v.ok()) return parser::NewPosError(key.Pos(), text::Errorf("%s: %w", name, v.error()));
  if (auto* s = std::get_if<std::string>(&*v)) return std::move(*s);
  return parser::NewPosError(key.Pos(), text::Errorf("%s: key %s is not a string", name, key.Token.Text));
}

// A fresh value of a type, destroyed unless it was handed on.
class fresh {
 public:
  // t is kept by reference and has to outlive this object.
  explicit fresh(const Type& t) : type_(t), value_(t.make()) {}
  ~fresh() {
    if (value_ != nullptr) type_.destroy(value_);
  }
  fresh(const fresh&) = delete;
  fresh& operator=(const fresh&) = delete;

  Target target() const { return Target{&type_, value_}; }
  void* get() const { return value_; }
  // Leaves null behind, so the destructor does nothing and the value is the receiver's to destroy.
  void* release() { return std::exchange(value_, nullptr); }

 private:
  const Type& type_;
  void* value_;
};

// What a generic target holds, as a target of its own; t itself when it
// holds nothing or is not a generic value.
Target held(Target t) {
  // A node target has kind Interface too but stores an ast::NodePtr, so it must be sorted out
  // before the cast to Value below.
  if (t.type->kind != Kind::Interface || t.type->node) return t;
  return std::visit(
      [&](auto& x) -> Target {
        // An empty Value comes back as it is, which sends decode to decodeInterface. Otherwise
        // Ref(x) points into the variant itself: a Value holding the integer 1 becomes an int64
        // target. Assigning another alternative to v would leave that target dangling.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
          return t;
        } else {
          return Ref(x);
        }
      },
      static_cast<Value*>(t.addr)->v);
}

// Pops the kind that decode pushed, on every way out.
class kindGuard {
 public:
  // Interface is not pushed, because decodeInterface must find its surroundings on top: for a
  // Value inside a list, back() is Slice. The null pointer tells the destructor that there is
  // nothing to pop.
  kindGuard(std::vector<Kind>& stack, Kind k) : stack_(k == Kind::Interface ? nullptr : &stack) {
    if (stack_ != nullptr) stack_->push_back(k);
  }
  ~kindGuard() {
    if (stack_ != nullptr) stack_->pop_back();
  }
  kindGuard(const kindGuard&) = delete;
  kindGuard& operator=(const kindGuard&) = delete;

 private:
  std::vector<Kind>* stack_;
};

std::shared_ptr<ast::ObjectList> listOf(std::shared_ptr<ast::ObjectItem> item) {
  auto list = std::make_shared<ast::ObjectList>();
  list->Add(std::move(item));
  return list;
}

}  // namespace

errors::Error DecodeObject(const Target& out, const ast::NodePtr& node) {
  if (out.type == nullptr || out.addr == nullptr) return errors::New("result must be a pointer");
  ast::NodePtr n = node;
  if (const auto* f = ast::as<ast::File>(n.get())) n = f->Node;
  // A new decoder has an empty stack_, which is how decodeInterface recognises the root.
  decoder d;
  return d.decode("root", n, out);
}

errors::Error decoder::decode(const std::string& name, const ast::NodePtr& node, Target result) {
  // A generic value that holds something is filled as what it holds.
  Target target = held(result);
  // The kind of what the value holds decides, not Interface. After v = [1] a Value counts as a
  // slice here, so a second v = [2] appends and gives [1,2].
  const Kind k = target.type->kind;
  kindGuard guard(stack_, k);
  switch (k) {
    case Kind::Bool: return decodeBool(name, node, target);
    case Kind::Int32:
    case Kind::Int64: return decodeInt(name, node, target);
    case Kind::Float32:
    case Kind::Float64: return decodeFloat(name, node, target);
    case Kind::String: return decodeString(name, node, target);
    case Kind::Interface: return decodeInterface(name, node, target);
    case Kind::Map: return decodeMap(name, node, target);
    case Kind::Ptr: return decodePtr(name, node, target);
    case Kind::Slice: return decodeSlice(name, node, target);
    case Kind::Struct: return decodeStruct(name, node, target);
    default: return posErr(node, text::Errorf("%s: unknown kind to decode into: %s", name, KindName(k)));
  }
}

errors::Error decoder::decodeBool(const std::string& name, const ast::NodePtr& node, Target result) {
  if (const auto* lit = literal(node); lit != nullptr && lit->Token.Type == Bool) {
    auto b = flag::ParseBool(lit->Token.Text);
    // This error carries neither position nor path, unlike the one for a wrong token below.
    if (!b.ok()) return text::Errorf("parsing %q: %w", lit->Token.Text, b.error());
    result.type->setBool(result.addr, *b);
    return nullptr;
  }
  return posErr(node, text::Errorf("%s: unknown type %s", name, nodeTypeName(node.get())));
}

errors::Error decoder::decodeInt(const std::string& name, const ast::NodePtr& node, Target result) {
  const auto* lit = literal(node);
  // A quoted number is taken as well, so "42" gives 42; FLOAT and HEREDOC tokens are refused.
  if (lit == nullptr || (lit->Token.Type != Number && lit->Token.Type != String)) {
    return posErr(node, text::Errorf("%s: unknown type %s", name, nodeTypeName(node.get())));
  }
  std::string digits = lit->Token.Text;
  if (lit->Token.Type == String) {
    auto s = stringValue(name, node, lit->Token);
    if (!s.ok()) return s.error();
    digits = std::move(*s);
  }
  // The range is checked twice. ParseInt refuses what an int64 cannot hold, such as
  // 99999999999999999999; 4294967296 passes here, and setInt then returns false for an int32
  // target.
  auto n = token::ParseInt(digits);
  if (!n.ok()) return n.error();
  // A 32-bit target takes only what it can hold, rather than a wrapped value.
  if (!result.type->setInt(result.addr, *n)) return text::Errorf("parsing %q: value out of range", digits);
  return nullptr;
}

errors::Error decoder::decodeFloat(const std::string& name, const ast::NodePtr& node, Target result) {
  // A NUMBER is accepted, so 2 gives 2.0, but its text goes to ParseFloat unchanged and 0x1F fails
  // there.
  if (const auto* lit = literal(node); lit != nullptr && (lit->Token.Type == Float || lit->Token.Type == Number)) {
    auto f = token::ParseFloat(lit->Token.Text);
    if (!f.ok()) return f.error();
    result.type->setFloat(result.addr, *f);
    return nullptr;
  }
  return posErr(node, text::Errorf("%s: unknown type %s", name, nodeTypeName(node.get())));
}

errors::Error decoder::decodeString(const std::string& name, const ast::NodePtr& node, Target result) {
  if (const auto* lit = literal(node)) {
    switch (lit->Token.Type) {
      case Number:
        // The number as written: "0x1F" stays "0x1F".
        result.type->setString(result.addr, lit->Token.Text);
        return nullptr;
      case String:
      case Heredoc: {
        auto s = stringValue(name, node, lit->Token);
        if (!s.ok()) return s.error();
        result.type->setString(result.addr, std::move(*s));
        return nullptr;
      }
      default:
        break;
    }
  }
  return posErr(node, text::Errorf("%s: unknown type for string %s", name, nodeTypeName(node.get())));
}

errors::Error decoder::decodeInterface(const std::string& name, const ast::NodePtr& node, Target result) {
  if (result.type->node) {
    *static_cast<ast::NodePtr*>(result.addr) = node;
    return nullptr;
  }
  auto& v = static_cast<Value*>(result.addr)->v;
  // test serves to choose the shape; the decode call at the end still gets node itself.
  const ast::Node* test = node.get();
  if (const auto* obj = ast::as<ast::ObjectType>(test)) test = obj->List.get();
  if (const auto* list = ast::as<ast::ObjectList>(test)) {
    // At the root or directly in a list an object is one map; anywhere
    // else a list of maps, one per item.
    if (stack_.empty() || stack_.back() == Kind::Slice) {
      // decodeMap fills this and has Map on the stack meanwhile, so an object inside it becomes a
      // list of maps: [{ a = { b = 1 } }] gives [{a:maps[{b:1}]}].
      v = Value::Map{};
    } else {
      // decodeSlice appends one map per item, so an object with a = 1 and b = "x" gives two maps
      // of one entry. reserve sets the capacity alone; elements created here would remain as extra
      // empty maps.
      Value::MapList maps;
      maps.reserve(list->Items.size());
      v = std::move(maps);
    }
  } else if (ast::as<ast::ListType>(test) != nullptr) {
    v = Value::List{};
  } else if (const auto* lit = ast::as<ast::LiteralType>(test)) {
    switch (lit->Token.Type) {
      // The zero values fix which alternative v holds; the decode call below overwrites them.
      case Bool: v = false; break;
      case Float: v = 0.0; break;
      case Number: v = int64_t{0}; break;
      case String:
      case Heredoc: v = std::string(); break;
      default:
        return posErr(node, text::Errorf("%s: cannot decode into interface: %s", name, nodeTypeName(node.get())));
    }
  } else {
    return text::Errorf("%s: cannot decode into interface: %s", name, nodeTypeName(node.get()));
  }
  // Now the value holds something, so this reaches the operation of its kind.
  return decode(name, node, result);
}

errors::Error decoder::decodeMap(const std::string& name, const ast::NodePtr& node, Target result) {
  std::shared_ptr<ast::ObjectList> list;
  if (ast::as<ast::ObjectItem>(node.get()) != nullptr) {
    list = listOf(std::static_pointer_cast<ast::ObjectItem>(node));
  } else if (const auto* obj = ast::as<ast::ObjectType>(node.get())) {
    list = obj->List;
  } else if (ast::as<ast::ObjectList>(node.get()) != nullptr) {
    list = std::static_pointer_cast<ast::ObjectList>(node);
  }
  if (list == nullptr) {
    return posErr(node, text::Errorf("%s: not an object type for map (%s)", name, nodeTypeName(node.get())));
  }
  // Tested before the items, so even an empty object is refused for a map with other keys.
  if (result.type->key().kind != Kind::String) {
    return posErr(list, text::Errorf("%s: map must have string keys", name));
  }
  const Type& elem = result.type->elem();
  std::set<std::string> done;  // keys read as a group
  for (const auto& item : list->Items) {
    if (item->Val == nullptr) continue;
    if (item->Keys.empty()) return posErr(list, text::Errorf("%s: map must have string keys", name));
    auto key = keyText(name, *item->Keys.front());
    if (!key.ok()) return key.error();
    if (done.count(*key) != 0) continue;
    ast::NodePtr val = item->Val;
    // Items with more keys are read as a group. For the keys x p and x q, Filter gathers both
    // items under x, one decode call fills the entries p and q, and done makes the loop skip the
    // second item. Without done the group would be decoded twice and lists inside it would grow
    // twice.
    if (item->Keys.size() > 1) {
      val = list->Filter({*key});
      done.insert(*key);
    }
    const std::string entry = name + "." + *key;
    // A repeated key decodes on top of the entry it has already.
    if (void* cur = result.type->find(result.addr, *key)) {
      if (auto err = decode(entry, val, Target{&elem, cur}); !err.ok()) return err;
      continue;
    }
    // The entry is put into the map after it was decoded, so a failure adds no half-filled entry.
    // put is given get(), not release(), so e still destroys its own value afterwards.
    fresh e(elem);
    if (auto err = decode(entry, val, e.target()); !err.ok()) return err;
    result.type->put(result.addr, *key, e.get());
  }
  return nullptr;
}

errors::Error decoder::decodePtr(const std::string& name, const ast::NodePtr& node, Target result) {
  // The target is not touched until the new value is complete. A pointer given twice therefore
  // ends with a newly made value, while a repeated map entry is decoded on top of the old one.
  fresh e(result.type->elem());
  if (auto err = decode(name, node, e.target()); !err.ok()) return err;
  result.type->adopt(result.addr, e.release());
  return nullptr;
}

errors::Error decoder::decodeSlice(const std::string& name, const ast::NodePtr& node, Target result) {
  std::vector<ast::NodePtr> elems;
  // An object list yields one element per item, whereas an ObjectType is a single element.
  // decodeStruct turns an object under a field into an object list, so there { a = 1, b = 2 }
  // yields two elements.
  if (const auto* list = ast::as<ast::ObjectList>(node.get())) {
    elems.assign(list->Items.begin(), list->Items.end());
  } else if (ast::as<ast::ObjectType>(node.get()) != nullptr) {
    elems.push_back(node);
  } else if (const auto* l = ast::as<ast::ListType>(node.get())) {
    elems = l->List;
  } else {
    return posErr(node, text::Errorf("unknown slice type: %s", nodeTypeName(node.get())));
  }
  const Type& elem = result.type->elem();
  // i counts within this node, not within the target, which keeps the elements it already has.
  for (size_t i = 0; i < elems.size(); ++i) {
    fresh e(elem);
    // Must come before decode: decodeStruct goes straight to an item's value and would pass over
    // the second key.
    ast::NodePtr n = expandObject(elems[i], elem);
    if (auto err = decode(text::Sprintf("%s[%d]", name, i), n, e.target()); !err.ok()) return err;
    result.type->append(result.addr, e.get());
  }
  return nullptr;
}

ast::NodePtr expandObject(const ast::NodePtr& node, const Type& elem) {
  auto* item = ast::as<ast::ObjectItem>(node.get());
  if (item == nullptr || item->Keys.size() != 2) return node;
  const bool record = elem.kind == Kind::Struct || (elem.kind == Kind::Ptr && elem.elem().kind == Kind::Struct);
  if (!record) return node;
  // The first key is copied before it is erased. An item with the keys a and b and the body { n =
  // 1 } ends as key a holding an object with the one item b { n = 1 }; a record can then take a
  // through its "key" option and read b as a field.
  auto first = std::make_shared<ast::ObjectKey>(item->Keys.front()->Token);
  item->Keys.erase(item->Keys.begin());
  auto obj = std::make_shared<ast::ObjectType>();
  obj->List = listOf(std::static_pointer_cast<ast::ObjectItem>(node));
  auto out = std::make_shared<ast::ObjectItem>();
  out->Keys.push_back(std::move(first));
  out->Val = std::move(obj);
  return out;
}

namespace {

// One record field being filled: its declaration and its storage.
struct field {
  const Field* decl;
  Target storage;
};

}  // namespace

errors::Error decoder::decodeStruct(const std::string& name, const ast::NodePtr& node, Target result) {
  // 1. The object list to read, and the item it came from (for "key").
  ast::NodePtr n = node;
  std::shared_ptr<ast::ObjectItem> item;
  if (ast::as<ast::ObjectItem>(n.get()) != nullptr) {
    item = std::static_pointer_cast<ast::ObjectItem>(n);
    n = item->Val;
  }
  if (const auto* obj = ast::as<ast::ObjectType>(n.get())) n = obj->List;
  // An item whose value is a literal reads as a list of that item.
  if (ast::as<ast::LiteralType>(n.get()) != nullptr && item != nullptr) n = listOf(item);
  const auto* list = ast::as<ast::ObjectList>(n.get());
  if (list == nullptr) {
    return posErr(n, text::Errorf("%s: not an object type for struct (%s)", name, nodeTypeName(n.get())));
  }

  // 2. The fields, with those of squashed embedded records in their place
  // at the end.
  std::vector<field> fields;
  // Working through a queue puts the outer record's fields first and those of squashed records
  // after them, level by level.
  std::deque<Target> records{result};
  while (!records.empty()) {
    Target rec = records.front();
    records.pop_front();
    for (const Field& f : rec.type->fields) {
      auto parts = strings::Split(f.Tag, ',');
      // Tested before the embedded checks, so "-" also spares an embedded field of another kind
      // from being refused.
      if (parts.front() == "-") continue;
      Target storage{&f.type(), f.member(rec.addr)};
      if (f.Embedded) {
        if (storage.type->kind != Kind::Struct) {
          return posErr(n, text::Errorf("%s: unsupported type to struct: %s", f.Name, KindName(storage.type->kind)));
        }
        if (std::find(parts.begin() + 1, parts.end(), "squash") != parts.end()) {
          records.push_back(storage);
          continue;
        }
      }
      fields.push_back(field{&f, storage});
    }
  }

  // 3. Each field from the items that match its key.
  std::vector<std::string> decoded;
  std::vector<Target> receivers;
  for (const auto& [decl, storage] : fields) {
    // Without a comma this is npos, and substr(0, comma) further down yields the whole tag as the
    // key name.
    const size_t comma = decl->Tag.find(',');
    if (comma != std::string_view::npos) {
      // The option is all the text after the first comma, so the names below are recognised when
      // they stand alone.
      const std::string_view option = decl->Tag.substr(comma + 1);
      if (option == "decodedFields") {
        receivers.push_back(storage);
        continue;
      }
      if (option == "key") {
        // item is null when the record is read from a bare list or object, as at the root of a
        // file.
        if (item == nullptr || item->Keys.empty()) {
          return posErr(n, text::Errorf("%s: %s asked for 'key', impossible", name, decl->Name));
        }
        auto key = keyText(name, *item->Keys.front());
        if (!key.ok()) return key.error();
        storage.type->setString(storage.addr, std::move(*key));
        continue;
      }
      if (option == "unusedKeys") continue;
    }
    std::string_view keyName = decl->Tag.substr(0, comma);
    if (keyName.empty()) keyName = decl->Name;

    // The matches are split by what follows the matched key: v "x" { a = 1 } has a further key and
    // goes to Children, v = 1 has none and goes to Elem.
    auto matched = list->Filter({keyName});
    auto prefixMatches = matched->Children();
    auto exactMatches = matched->Elem();
    if (prefixMatches->Items.empty() && exactMatches->Items.empty()) continue;

    const std::string path = name + "." + std::string(keyName);
    // Labelled items are decoded in one call so that decodeMap can group them by their next key.
    // The others follow one by one, even if they stand earlier in the source: a second scalar
    // overwrites the first, a second list is appended.
    if (!prefixMatches->Items.empty()) {
      if (auto err = decode(path, prefixMatches, storage); !err.ok()) return err;
    }
    for (const auto& match : exactMatches->Items) {
      ast::NodePtr value = match->Val;
      if (const auto* obj = ast::as<ast::ObjectType>(value.get()); obj != nullptr && obj->List != nullptr) {
        auto items = std::make_shared<ast::ObjectList>();
        items->Items = obj->List->Items;
        value = std::move(items);
      }
      if (auto err = decode(path, value, storage); !err.ok()) return err;
    }
    // The declared name is recorded, not the key name, and once per field however many items
    // matched.
    decoded.emplace_back(decl->Name);
  }

  // 4. The names of the fields read, sorted, for every receiver.
  if (!receivers.empty()) {
    std::sort(decoded.begin(), decoded.end());
    // The cast checks nothing, so a field marked "decodedFields" has to be a
    // std::vector<std::string>. Its old content is replaced, with an empty list if no field was
    // read.
    for (const Target& r : receivers) *static_cast<std::vector<std::string>*>(r.addr) = decoded;
  }
  return nullptr;
}

}  // namespace vexl1
