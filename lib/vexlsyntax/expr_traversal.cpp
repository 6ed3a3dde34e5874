#include "lib/vexlsyntax/expr_traversal.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "lib/vexl/index.h"
#include "lib/vexl/static_analysis.h"
#include "lib/vexl/stop.h"

namespace vexlsyntax {

// What every record holds: the count of handles and what kind of record it
// is. A record of a value has the value after it; a lazy record (a string
// or a number of a parse) has the value made on first read, then its text's
// bytes, in one cut of the parse's memory.
struct literalRef::record {
  enum class home : uint8_t { heap, arena, program };
  // The longest text a lazy record keeps; a longer one is made a value at
  // once.
  static constexpr size_t kMaxText = (size_t{1} << 28) - 1;

  record(home h, bool lazy, bool number, size_t size) noexcept
      : where(static_cast<uint32_t>(h)), lazy(lazy), number(number), size(static_cast<uint32_t>(size)) {}
  record(const record&) = delete;
  record& operator=(const record&) = delete;

  home at() const noexcept { return static_cast<home>(where); }
  const dynval::Value& get() const;
  // The value or the value made, with its record's memory on the heap's
  // records.
  void destroy() noexcept;

  // The handles; a record of the program's is never counted nor freed.
  _Atomic_word holds = 0;
  uint32_t where : 2;
  uint32_t lazy : 1;
  uint32_t number : 1;  // a lazy number's text, which the parser found valid
  uint32_t size : 28;   // of a lazy text
};

struct literalRef::valueRecord : record {
  valueRecord(dynval::Value v, home h) : record(h, false, false, 0), value(std::move(v)) {}
  dynval::Value value;
};

struct literalRef::lazyRecord : record {
  lazyRecord(std::string_view text, bool number) noexcept : record(home::arena, true, number, text.size()) {
    if (!text.empty()) std::memcpy(reinterpret_cast<char*>(this + 1), text.data(), text.size());
  }
  std::string_view text() const noexcept { return {reinterpret_cast<const char*>(this + 1), size}; }

  mutable std::atomic<const dynval::Value*> made{nullptr};
  // The text's bytes follow.
};

namespace {

// A handle's text: the low byte of the word has the low bit set, then the
// kind of text and its size; the text's bytes follow from the next byte up.
constexpr uintptr_t kNumberInHandle = 2;
constexpr size_t kHandleTextBytes = sizeof(uintptr_t) - 1;
static_assert(kHandleTextBytes <= 7, "the size of a handle's text takes three bits");

// The value of a string or a number text that the parser found valid.
dynval::Value valueOfText(std::string_view text, bool number) {
  return number ? dynval::NumberVal(dynval::Number::Parse(text).value()) : dynval::StringVal(text);
}

}  // namespace

const dynval::Value& literalRef::record::get() const {
  if (!lazy) return static_cast<const valueRecord*>(this)->value;
  const auto* self = static_cast<const lazyRecord*>(this);
  const dynval::Value* v = self->made.load(std::memory_order_acquire);
  if (v != nullptr) return *v;
  // The first reader makes it; a reader that loses the race to another
  // takes the other's and drops its own.
  auto made = std::make_unique<dynval::Value>(valueOfText(self->text(), number));
  if (self->made.compare_exchange_strong(v, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *made.release();
  }
  return *v;
}

void literalRef::record::destroy() noexcept {
  if (lazy) {
    auto* self = static_cast<lazyRecord*>(this);
    delete self->made.load(std::memory_order_acquire);
    self->~lazyRecord();
    return;
  }
  auto* self = static_cast<valueRecord*>(this);
  // A parse's record is memory of the arena, which every literal holding
  // it keeps: the value goes now, the memory with the arena.
  if (at() == home::heap) {
    delete self;
  } else {
    self->~valueRecord();
  }
}

literalRef::literalRef(dynval::Value v) : literalRef(new valueRecord(std::move(v), record::home::heap)) {}

literalRef::literalRef(dynval::Value v, nodeMaker& nodes)
    : literalRef(new (inParseMemory<valueRecord>(nodes)) valueRecord(std::move(v), record::home::arena)) {}

literalRef literalRef::String(std::string_view text, bool alone, nodeMaker& nodes) {
  return fromText(text, false, alone, nodes);
}

literalRef literalRef::Number(std::string_view text, bool alone, nodeMaker& nodes) {
  return fromText(text, true, alone, nodes);
}

literalRef literalRef::fromText(std::string_view text, bool number, bool alone, nodeMaker& nodes) {
  if (alone && text.size() <= kHandleTextBytes) {
    literalRef r;
    uintptr_t word = kTextInHandle | (number ? kNumberInHandle : 0) | text.size() << 2;
    for (size_t i = 0; i < text.size(); ++i) word |= uintptr_t{static_cast<unsigned char>(text[i])} << (8 * (i + 1));
    r.word_.store(word, std::memory_order_relaxed);
    return r;
  }
  if (text.size() > record::kMaxText) return literalRef(valueOfText(text, number), nodes);
  return literalRef(new (inParseMemory<lazyRecord>(nodes, sizeof(lazyRecord) + text.size())) lazyRecord(text, number));
}

void literalRef::hold() const noexcept {
  record* r = held();
  if (r != nullptr && r->at() != record::home::program) __gnu_cxx::__atomic_add_dispatch(&r->holds, 1);
}

void literalRef::drop() noexcept {
  record* r = held();
  if (r == nullptr || r->at() == record::home::program) return;
  if (__gnu_cxx::__exchange_and_add_dispatch(&r->holds, -1) != 1) return;
  r->destroy();
}

const dynval::Value& literalRef::value() const {
  uintptr_t word = word_.load(std::memory_order_acquire);
  if (!textInHandle(word)) return reinterpret_cast<const record*>(word)->get();
  // The first reader makes the value's record and puts it in the text's
  // place; a reader that loses the race to another takes the other's.
  char text[kHandleTextBytes];
  const size_t size = (word >> 2) & 7;
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(word >> (8 * (i + 1)));
  auto made = std::make_unique<valueRecord>(valueOfText({text, size}, (word & kNumberInHandle) != 0),
                                            record::home::heap);
  made->holds = 1;
  if (word_.compare_exchange_strong(word, reinterpret_cast<uintptr_t>(made.get()), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
    return made.release()->value;
  }
  return reinterpret_cast<const record*>(word)->get();
}

literalRef::record* literalRef::forProgram(dynval::Value v) { return new valueRecord(std::move(v), record::home::program); }

literalRef literalRef::Null() {
  static record* const r = forProgram(dynval::NullVal(dynval::DynamicPseudoType()));
  return literalRef(r);
}

literalRef literalRef::Bool(bool b) {
  static record* const t = forProgram(dynval::True());
  static record* const f = forProgram(dynval::False());
  return literalRef(b ? t : f);
}

literalRef literalRef::Dynamic() {
  static record* const r = forProgram(dynval::DynamicVal());
  return literalRef(r);
}

literalRef literalRef::EmptyString() {
  static record* const r = forProgram(dynval::StringVal(""));
  return literalRef(r);
}

std::pair<dynval::Value, vexl::Diagnostics> LiteralValueExpr::Value(const std::shared_ptr<const vexl::EvalContext>&) const {
  return {Val(), {}};
}

std::optional<vexl::Traversal> LiteralValueExpr::AsTraversal() const {
  const char* name = nullptr;
  const dynval::Value& val = Val();
  if (val.IsNull()) {
    name = "null";
  } else if (val.type().Equals(dynval::BoolType()) && val.IsKnown() && !val.IsMarked()) {
    name = val.True() ? "true" : "false";
  }
  if (!name) return std::nullopt;
  return vexl::Traversal{std::make_shared<vexl::TraverseRoot>(name, SrcRange)};
}

// A step and its name, in one piece of memory: an index step's key, then
// the name's bytes, follow the record.
struct ScopeTraversalExpr::step {
  // The room for a step of name n, with a key or none.
  static size_t size(std::string_view n, const literalRef* k) noexcept {
    return sizeof(step) + (keyed(k) ? sizeof(literalRef) : 0) + n.size();
  }
  step(std::string_view n, const literalRef* k, const vexl::Range& r)
      : range(r), nameSize(static_cast<uint32_t>(n.size())), hasKey(keyed(k)) {
    static_assert(sizeof(step) % alignof(literalRef) == 0, "the key follows the record");
    if (hasKey) new (reinterpret_cast<char*>(this) + sizeof(step)) literalRef(*k);
    if (!n.empty()) std::memcpy(nameAt(), n.data(), n.size());
  }
  ~step() {
    if (hasKey) std::launder(reinterpret_cast<literalRef*>(reinterpret_cast<char*>(this) + sizeof(step)))->~literalRef();
  }
  step(const step&) = delete;
  step& operator=(const step&) = delete;

  std::string_view name() const noexcept { return {const_cast<step*>(this)->nameAt(), nameSize}; }
  // An index step's; null for the root and attributes.
  const literalRef* key() const noexcept {
    if (!hasKey) return nullptr;
    return std::launder(reinterpret_cast<const literalRef*>(reinterpret_cast<const char*>(this) + sizeof(step)));
  }

  step* next = nullptr;
  srcRange range;
  uint32_t nameSize;
  // The root's own: the number of steps, and whether they are the heap's.
  uint32_t count : 30 = 0;
  uint32_t heap : 1 = 0;
  uint32_t hasKey : 1;

 private:
  static bool keyed(const literalRef* k) noexcept { return k != nullptr && *k; }
  char* nameAt() noexcept { return reinterpret_cast<char*>(this) + sizeof(step) + (hasKey ? sizeof(literalRef) : 0); }
};

ScopeTraversalExpr::ScopeTraversalExpr(const vexl::Traversal& t, vexl::Range src) : SrcRange(std::move(src)) {
  for (const auto& s : t) {
    if (const auto* attr = dynamic_cast<const vexl::TraverseAttr*>(s.get())) {
      link(newStep(attr->Name, nullptr, attr->SrcRange, nullptr));
    } else if (const auto* idx = dynamic_cast<const vexl::TraverseIndex*>(s.get())) {
      literalRef key(idx->Key);
      link(newStep({}, &key, idx->SrcRange, nullptr));
    } else if (const auto* root = dynamic_cast<const vexl::TraverseRoot*>(s.get()); root && first_ == nullptr) {
      link(newStep(root->Name, nullptr, root->SrcRange, nullptr));
    } else {
      vexl::Stop("a variable reference is a root step, then attribute and index steps");
    }
  }
  if (first_ == nullptr) vexl::Stop("a variable reference starts with a root step");
  first_->heap = 1;
}

ScopeTraversalExpr::ScopeTraversalExpr(std::string_view root, const vexl::Range& rootRange, nodeMaker& nodes,
                                       vexl::Range src)
    : SrcRange(std::move(src)) {
  link(newStep(root, nullptr, rootRange, &nodes));
}

ScopeTraversalExpr::~ScopeTraversalExpr() {
  const bool heap = first_->heap;
  for (step* s = first_; s != nullptr;) {
    step* next = s->next;
    s->~step();
    // A parse's step is memory of its arena and goes with it.
    if (heap) ::operator delete(s);
    s = next;
  }
}

ScopeTraversalExpr::step* ScopeTraversalExpr::newStep(std::string_view name, const literalRef* key,
                                                      const vexl::Range& range, nodeMaker* nodes) {
  const size_t size = step::size(name, key);
  void* at = nodes == nullptr ? ::operator new(size) : inParseMemory<step>(*nodes, size);
  return new (at) step(name, key, range);
}

void ScopeTraversalExpr::link(step* s) noexcept {
  if (first_ == nullptr) {
    first_ = s;
  } else {
    last_->next = s;
  }
  last_ = s;
  ++first_->count;
}

void ScopeTraversalExpr::appendStep(std::string_view name, const literalRef* key, const vexl::Range& range,
                                    nodeMaker& nodes) {
  link(newStep(name, key, range, &nodes));
}

size_t ScopeTraversalExpr::StepCount() const noexcept { return first_->count; }

std::string_view ScopeTraversalExpr::RootName() const noexcept { return first_->name(); }

vexl::Traversal ScopeTraversalExpr::Traversal() const {
  vexl::Traversal out;
  out.reserve(first_->count);
  out.push_back(std::make_shared<vexl::TraverseRoot>(std::string(first_->name()), first_->range));
  for (const step* s = first_->next; s != nullptr; s = s->next) {
    if (const literalRef* key = s->key()) {
      out.push_back(std::make_shared<vexl::TraverseIndex>(key->value(), s->range));
    } else {
      out.push_back(std::make_shared<vexl::TraverseAttr>(std::string(s->name()), s->range));
    }
  }
  return out;
}

std::pair<dynval::Value, vexl::Diagnostics> ScopeTraversalExpr::Value(
    const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  auto [found, diags] = vexl::FindVariable(std::string(first_->name()), first_->range, ctx);
  dynval::Value cur = found != nullptr ? *found : dynval::DynamicVal();
  if (found != nullptr) {
    for (const step* s = first_->next; s != nullptr; s = s->next) {
      const literalRef* key = s->key();
      bool ok = vexl::TakeStep(cur, diags,
                               key ? vexl::Index(cur, key->value(), s->range) : vexl::GetAttr(cur, s->name(), s->range));
      if (!ok) {
        cur = dynval::DynamicVal();
        break;
      }
    }
  }
  attach(diags, ctx);
  return {cur, diags};
}

std::pair<dynval::Value, vexl::Diagnostics> RelativeTraversalExpr::applyLink(
    const std::shared_ptr<const vexl::EvalContext>& ctx, std::pair<dynval::Value, vexl::Diagnostics> source) const {
  auto& [src, diags] = source;
  auto [v, relDiags] = Traversal.TraverseRel(src);
  attach(relDiags, ctx);
  diags.Extend(relDiags);
  return {v, diags};
}

std::optional<vexl::Traversal> RelativeTraversalExpr::AsTraversal() const {
  auto [src, diags] = vexl::AbsTraversalForExpr(Source);
  if (diags.HasErrors()) return std::nullopt;
  src.insert(src.end(), Traversal.begin(), Traversal.end());
  return src;
}

std::pair<dynval::Value, vexl::Diagnostics> IndexExpr::applyLink(
    const std::shared_ptr<const vexl::EvalContext>& ctx, std::pair<dynval::Value, vexl::Diagnostics> collection) const {
  auto& [coll, diags] = collection;
  auto [key, keyDiags] = Key->Value(ctx);
  auto [v, idxDiags] = vexl::Index(coll, key, BracketRange);
  attach(idxDiags, ctx);
  diags.Extend(keyDiags);
  diags.Extend(idxDiags);
  return {v, diags};
}

}  // namespace vexlsyntax
