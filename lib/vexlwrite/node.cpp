#include "lib/vexlwrite/node.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <typeinfo>

#include "lib/vexlsyntax/arena.h"
#include "lib/vexlwrite/dump.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/misuse.h"

namespace vexlwrite {

namespace {

// Asks for the memory of the parts that lie between a node of a list and
// the next when it is large enough to wait for (the nodes of a body): a
// parse cuts the parts of a tree in the order in which the walks reach
// them, so that is what the walk reads before it reaches the next. Asking
// for all of it at once lets the misses overlap instead of waiting for each
// in turn; for parts laid out otherwise (after edits) this costs only the
// hints.
template <vexlsyntax::fetchInto level = vexlsyntax::fetchInto::level1>
inline void fetchAhead(const node& n) {
  constexpr uintptr_t kNear = 1024;
  constexpr uintptr_t kFar = 16 << 10;
  const auto from = reinterpret_cast<uintptr_t>(&n);
  const auto to = reinterpret_cast<uintptr_t>(n.after.get());
  if (to < from + kNear || to - from > kFar) return;
  vexlsyntax::prefetchBytes<level>(&n, to - from);
}

bool sameTokens(const Tokens& a, const Tokens& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i]->Type != b[i]->Type || a[i]->Bytes != b[i]->Bytes || a[i]->SpacesBefore != b[i]->SpacesBefore) {
      return false;
    }
  }
  return true;
}

// The link that owns n, a node of a list: its predecessor's forward link or
// the list's first.
NodePtr& owningLink(node& n) { return n.before ? n.before->after : n.list->first; }

}  // namespace

void node::Detach() {
  if (!list) return;
  NodePtr self = owningLink(*this);  // keeps this node alive while unlinking
  nodes* l = list;
  if (after) {
    after->before = before;
  } else {
    l->last = before;
  }
  if (before) {
    before->after = after;
  } else {
    l->first = after;
  }
  list = nullptr;
  before = nullptr;
  after.reset();
}

NodePtr node::ReplaceWith(ContentPtr c) {
  if (!list) raiseMisuse("can't replace node that is not in a list");
  NodePtr self = owningLink(*this);
  auto n = std::make_shared<node>(std::move(c));
  n->list = list;
  n->before = before;
  n->after = after;
  if (after) {
    after->before = n.get();
  } else {
    list->last = n.get();
  }
  if (before) {
    before->after = n;
  } else {
    list->first = n;
  }
  list = nullptr;
  before = nullptr;
  after.reset();
  return n;
}

bool node::Equal(const node& other) const {
  const nodeContent& a = *content;
  const nodeContent& b = *other.content;
  if (typeid(a) != typeid(b)) return false;
  auto* ta = dynamic_cast<const inTree*>(&a);
  if (!ta) return sameTokens(a.BuildTokens({}), b.BuildTokens({}));
  auto* tb = dynamic_cast<const inTree*>(&b);
  const node* x = ta->children.first.get();
  const node* y = tb->children.first.get();
  for (; x && y; x = x->after.get(), y = y->after.get()) {
    if (!x->Equal(*y)) return false;
  }
  return !x && !y;
}

void nodes::appendTokens(Tokens& to) const {
  for (const node* n = first.get(); n; n = n->after.get()) n->appendTokens(to);
}

void nodes::appendRecords(TokenRecords& to) const {
  // A parse lays the parts of a tree out in the order in which this walk
  // reaches them, a few cache lines for each node. Asking at every node for
  // the lines a fixed stretch ahead keeps a steady stream of them on the way
  // while the walk goes on, instead of asking for a whole large node's parts
  // at once and waiting for that many requests to be taken. For parts laid
  // out otherwise (after edits) this costs only the hints.
  constexpr uintptr_t kAhead = 4 << 10;
  constexpr size_t kLines = 4;
  for (const node* n = first.get(); n; n = n->after.get()) {
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(n) + kAhead;
    // A line at a time, unrolled: a loop costs more than the four hints.
#pragma GCC unroll 4
    for (size_t k = 0; k < kLines; ++k) {
      vexlsyntax::prefetchBytes(reinterpret_cast<const void*>(ahead + k * vexlsyntax::kCacheLine), vexlsyntax::kCacheLine);
    }
    n->appendRecords(to);
  }
}

void nodes::Clear() {
  // Unlinked one by one so that a long list is not freed recursively. The
  // parts of a node lie before the next (see fetchAhead), in the order in
  // which freeing it reaches them. Those of the next node are asked for
  // while this one is freed, so that they arrive in the meantime: into the
  // second-level cache, as they take kilobytes for the blocks of a body.
  if (first) fetchAhead<vexlsyntax::fetchInto::level2>(*first);
  while (first) {
    NodePtr n = std::move(first);
    first = std::move(n->after);
    if (first) fetchAhead<vexlsyntax::fetchInto::level2>(*first);
    n->before = nullptr;
    n->list = nullptr;
  }
  last = nullptr;
}

NodePtr nodes::Append(ContentPtr c) {
  auto n = std::make_shared<node>(std::move(c));
  AppendNode(n);
  return n;
}

NodePtr nodes::Insert(node* pos, ContentPtr c) {
  auto n = std::make_shared<node>(std::move(c));
  InsertNode(pos, n);
  return n;
}

void nodes::InsertNode(node* pos, const NodePtr& n) {
  if (!pos) {
    if (first) raiseMisuse("can't insert into a non-empty list without a position");
    AppendNode(n);
    return;
  }
  if (pos->list != this) raiseMisuse("can't insert before a node of another list");
  n->list = this;
  n->before = pos->before;
  if (pos->before) {
    n->after = std::move(pos->before->after);
    pos->before->after = n;
  } else {
    n->after = std::move(first);
    first = n;
  }
  pos->before = n.get();
}

NodePtr nodes::AppendUnstructuredTokens(const Tokens& tokens) {
  if (tokens.empty()) return nullptr;
  return Append(std::make_shared<Tokens>(tokens));
}

NodePtr nodes::FindNodeWithContent(const nodeContent* c) const {
  for (const NodePtr* n = &first; *n; n = &(*n)->after) {
    if ((*n)->content.get() == c) return *n;
  }
  return nullptr;
}

class nodeSet::manyNodes {
 public:
  explicit manyNodes(size_t n) {
    members_.reserve(n);
    index(n);
  }
  bool has(const node* n) const { return slots_[find(n)] != 0; }
  // False when n is a member already.
  bool add(const NodePtr& n);
  void remove(const node* n);
  bool empty() const { return members_.empty(); }
  // Calls fn with each member.
  template <class F>
  void forEach(F&& fn) const {
    for (const auto& m : members_) fn(m);
  }

 private:
  size_t home(const node* n) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(n) * 0x9E3779B97F4A7C15u) >> shift_);
  }
  const node* at(size_t slot) const { return members_[slots_[slot] - 1].get(); }
  // The slot of n, or the empty slot where it would go.
  size_t find(const node* n) const;
  // Makes the table anew for n members.
  void index(size_t n);

  // The members in the order they were added, so that freeing the set
  // releases them in the order in which a parse made them; the table holds
  // their places plus one (zero for an empty slot), a power of two of
  // them. Both lie in list room, beside the parts of a parsed tree.
  std::vector<NodePtr, listRoomAllocator<NodePtr>> members_;
  std::vector<uint32_t, listRoomAllocator<uint32_t>> slots_;
  int shift_ = 0;
};

void nodeSet::dropMany::operator()(manyNodes* m) const noexcept { delete m; }

bool nodeSet::manyEmpty() const { return many_->empty(); }

void nodeSet::manyNodes::index(size_t n) {
  size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  slots_.assign(slots, 0);
  shift_ = std::numeric_limits<uintptr_t>::digits - std::countr_zero(slots);
  for (size_t k = 0; k < members_.size(); ++k) slots_[find(members_[k].get())] = static_cast<uint32_t>(k + 1);
}

size_t nodeSet::manyNodes::find(const node* n) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(n);; i = (i + 1) & mask) {
    if (slots_[i] == 0 || at(i) == n) return i;
  }
}

bool nodeSet::manyNodes::add(const NodePtr& n) {
  size_t i = find(n.get());
  if (slots_[i] != 0) return false;
  members_.push_back(n);
  if (2 * members_.size() > slots_.size()) {
    index(members_.size());
  } else {
    slots_[i] = static_cast<uint32_t>(members_.size());
  }
  return true;
}

void nodeSet::manyNodes::remove(const node* n) {
  const size_t mask = slots_.size() - 1;
  size_t gap = find(n);
  if (slots_[gap] == 0) return;
  const size_t place = slots_[gap] - 1;
  slots_[gap] = 0;
  // The members after the gap that would no longer be found move into it.
  for (size_t i = (gap + 1) & mask; slots_[i] != 0; i = (i + 1) & mask) {
    const size_t want = home(at(i));
    // Whether want lies cyclically in (gap, i]: then the member stays.
    const bool stays = gap <= i ? (gap < want && want <= i) : (gap < want || want <= i);
    if (stays) continue;
    slots_[gap] = slots_[i];
    slots_[i] = 0;
    gap = i;
  }
  // The last member takes the removed one's place.
  const size_t last = members_.size() - 1;
  if (place != last) {
    slots_[find(members_[last].get())] = static_cast<uint32_t>(place + 1);
    members_[place] = std::move(members_[last]);
  }
  members_.pop_back();
}

bool nodeSet::has(const node* n) const {
  if (many_) return many_->has(n);
  for (const auto& m : few_) {
    if (m.get() == n) return true;
  }
  return false;
}

void nodeSet::Add(const NodePtr& n) {
  if (many_) {
    many_->add(n);
    return;
  }
  if (has(n.get())) return;
  if (few_.size() < kFew) {
    few_.push_back(n);
    return;
  }
  many_.reset(new manyNodes(few_.size() + 1));
  for (auto& m : few_) many_->add(m);
  many_->add(n);
  few_.clear();
}

void nodeSet::reserve(size_t n) {
  if (n <= kFew || !few_.empty()) {
    few_.reserve(std::min(n, kFew));
    return;
  }
  if (!many_) many_.reset(new manyNodes(n));
}

void nodeSet::Remove(const NodePtr& n) {
  if (many_) {
    many_->remove(n.get());
    if (many_->empty()) many_.reset();
    return;
  }
  for (auto it = few_.begin(); it != few_.end(); ++it) {
    if (*it == n) {
      few_.erase(it);
      return;
    }
  }
}

std::vector<NodePtr> nodeSet::List() const {
  std::vector<NodePtr> out;
  const nodes* l = nullptr;
  auto listOf = [&](const NodePtr& n) {
    if (l == nullptr && n->list) l = n->list;
  };
  for (const auto& n : few_) listOf(n);
  if (many_) many_->forEach(listOf);
  if (!l) return out;
  for (const NodePtr* n = &l->first; *n; n = &(*n)->after) {
    if (has(n->get())) out.push_back(*n);
  }
  return out;
}

NodePtr nodeSet::FindNodeWithContent(const nodeContent* c) const {
  for (const auto& n : few_) {
    if (n->content.get() == c) return n;
  }
  if (many_) {
    NodePtr found;
    many_->forEach([&](const NodePtr& n) {
      if (n->content.get() == c) found = n;
    });
    if (found) return found;
  }
  return nullptr;
}

void comments::appendTokens(Tokens& to) const { to.insert(to.end(), tokens.begin(), tokens.end()); }
void quoted::appendTokens(Tokens& to) const { to.insert(to.end(), tokens.begin(), tokens.end()); }

void inTree::walkChildNodes(const std::function<void(node&)>& fn) {
  for (node* n = children.first.get(); n; n = n->after.get()) fn(*n);
}

std::shared_ptr<File> File::NewEmptyFile() {
  auto f = std::make_shared<File>();
  f->body = f->children.Append(std::make_shared<vexlwrite::Body>());
  return f;
}

std::shared_ptr<Body> File::Body() const { return contentAs<vexlwrite::Body>(body); }

namespace {

// The file's records in output order, in one list made about the right size
// at once (the scanner makes about one token per three bytes of source).
TokenRecords recordsOf(const File& f) {
  TokenRecords recs;
  recs.reserve(f.srcBytes.size() / 3 + 16);
  f.appendRecords(recs);
  return recs;
}

}  // namespace

WriteResult File::WriteTo(io::Writer& w) const { return writeLaidOut(recordsOf(*this), w); }

std::string File::Bytes() const {
  TokenRecords recs = recordsOf(*this);
  formatRecords(recs);
  return recordBytes(recs);
}

NodePtr Body::appendItemNode(const NodePtr& n) {
  if (n->list) {
    std::string msg = "attempt to attach already-attached node " + nodeGoString(*n);
    raiseMisuse(msg);
  }
  children.AppendNode(n);
  items.Add(n);
  return n;
}

}  // namespace vexlwrite
