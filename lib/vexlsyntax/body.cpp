/*
 * Holds the bodies of a parsed file and answers questions about them. Arguments lie in a list
 * ordered by name, which lookups search by halving, and blocks in a list of their own; both are
 * shared between a body and the remainders made from it. Matching against a schema goes through
 * PartialContent, which records what it took as hidden names, and Content then reports whatever is
 * still not hidden. Lookups by position walk down from block to block by byte offset. Results
 * leave as newly made vexl objects, while the source positions of an argument are kept packed
 * relative to the start of its name.
 */
#include "lib/vexlsyntax/body.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "lib/vexl/name_hint.h"
#include "lib/vexlsyntax/expr_traversal.h"
#include "lib/vexlsyntax/parser.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

// Stands for the range of an empty collection, which has no first element to ask.
vexl::Range unknownRange() { return vexl::Range{"<unknown>", {}, {}}; }

bool contains(const vexl::Range& r, int64_t offset) { return r.ContainsOffset(offset); }

}  // namespace

// The text lies directly behind the record in the same memory, without a terminator, so a record
// may only be constructed in storage of bytesFor(text) bytes. That call has also made sure that
// the size fits 32 bits.
textRef::record::record(std::string_view text) : size(static_cast<uint32_t>(text.size())) {
  std::memcpy(reinterpret_cast<char*>(this + 1), text.data(), text.size());
}

// Throws before anything is allocated. A text of 5 bytes needs sizeof(record) + 5.
size_t textRef::record::bytesFor(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("vexlsyntax::textRef");
  return sizeof(record) + text.size();
}

textRef::textRef(std::string_view text) {
  if (text.empty()) return;
  // The kOwned mark is or-ed into the address, so at_ must not be used as a pointer as it stands.
  // An empty text never gets here and allocates nothing.
  at_ = reinterpret_cast<uintptr_t>(new (::operator new(record::bytesFor(text))) record(text)) | kOwned;
}

// The record lies in the memory of the parse and is returned without the kOwned mark: it is not to
// be released on its own. An empty text is a null record.
const textRef::record* textRef::InParse(std::string_view text, nodeMaker& nodes) {
  if (text.empty()) return nullptr;
  return new (inParseMemory<record>(nodes, record::bytesFor(text))) record(text);
}

// Gives back the raw memory that the constructor took with ::operator new. A plain delete
// expression would not match it, because the allocation is longer than the record type.
void textRef::release() noexcept { ::operator delete(const_cast<record*>(held())); }

// Of several arguments with one name the last given wins: the stable sort keeps them in their
// given order, and each later one replaces the one before. For example b=1, a=2, b=3 becomes a=2,
// b=3. The order by name made here is what find() relies on.
std::shared_ptr<const Attributes> Attributes::Of(std::vector<std::shared_ptr<const Attribute>> attrs) {
  std::stable_sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return a->Name() < b->Name(); });
  std::vector<std::shared_ptr<const Attribute>> sorted;
  for (auto& a : attrs) {
    if (!sorted.empty() && sorted.back()->Name() == a->Name()) {
      sorted.back() = std::move(a);
    } else {
      sorted.push_back(std::move(a));
    }
  }
  return std::make_shared<const Attributes>(toNodeList<childPtr<const Attribute>>(std::move(sorted)));
}

Attributes::const_iterator Attributes::find(std::string_view name) const {
  auto it =
      std::lower_bound(list_.begin(), list_.end(), name,
                       [](const childPtr<const Attribute>& a, std::string_view n) { return a->Name() < n; });
  // On a miss the search stops at the place where the name would go: looking for "b" among "a" and
  // "c" lands on "c". Hence the second comparison.
  if (it == list_.end() || (*it)->Name() != name) return end();
  return const_iterator(list_.data() + (it - list_.begin()));
}

// For names the caller knows to be there; unlike find(), a miss throws. The reference points into
// the list and is valid only as long as it.
const childPtr<const Attribute>& Attributes::at(std::string_view name) const {
  auto it = find(name);
  if (it == end()) throw std::out_of_range("vexlsyntax::Attributes::at: no argument " + std::string(name));
  return it->second;
}

// The range of the argument that comes first by name, which need not be the first in the source.
vexl::Range Attributes::Range() const {
  if (empty()) return unknownRange();
  return begin()->second->Range();
}

Blocks::~Blocks() {
  // Fetching each next block's nodes ahead hides most of the latency of
  // freeing a tree too large for the cache. The blocks of a tree go with
  // their tree.
  for (size_t i = 0; i < size(); ++i) {
    // A pointer that does not own leaves its block to the arena, so there is nothing to free here.
    if (!(*this)[i].owning()) continue;
    // Has to come before the pointer is cleared, since it reads the addresses of both this block
    // and the next.
    fetchNodesOfNext(i);
    (*this)[i] = nullptr;
  }
}

// A block is made after its body, so in a parse's memory the nodes of the next block tend to lie
// between this block and that one. That gap is what gets fetched.
void Blocks::fetchNodesOfNext(size_t i) const {
  constexpr uintptr_t kAhead = 16 << 10;
  if (i + 1 >= size()) return;
  const auto from = reinterpret_cast<uintptr_t>((*this)[i].get());
  const auto to = reinterpret_cast<uintptr_t>((*this)[i + 1].get());
  // Blocks in descending order or more than 16 KiB apart are taken not to be neighbours, and
  // nothing is fetched. The extra cache line reaches the start of the next block itself: for
  // blocks 3000 bytes apart, 3064 bytes are asked for.
  if (to > from && to - from <= kAhead) prefetchBytes<fetchInto::level2>((*this)[i].get(), to - from + kCacheLine);
}

vexl::Range Blocks::Range() const {
  if (empty()) return unknownRange();
  return front()->Range();
}

Block::Block(std::string_view type, const std::vector<std::string>& labels,
             std::shared_ptr<const vexlsyntax::Body> body, vexl::Range typeRange, std::vector<srcRange> labelRanges,
             vexl::Range openBrace, vexl::Range closeBrace)
    : Body(std::move(body)),
      TypeRange(std::move(typeRange)),
      OpenBraceRange(std::move(openBrace)),
      CloseBraceRange(std::move(closeBrace)),
      type_(type) {
  // The loop below reads both lists by one index, so their counts must agree.
  if (labels.size() != labelRanges.size()) parserFatal("a block built with labels and label ranges of two counts");
  std::vector<blockLabel> own;
  own.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) own.push_back({textRef(labels[i]), std::move(labelRanges[i])});
  // The list is built from a complete range, so the labels are gathered first and then moved in,
  // texts and ranges without a copy.
  labels_ = labelList(std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
}

vexl::Range Block::Range() const { return vexl::RangeBetween(TypeRange, CloseBraceRange); }

// The header without its brace: for a block written as block "b0" { it ends after "b0", or after
// the type when there are no labels.
vexl::Range Block::DefRange() const {
  if (labels_.empty()) return TypeRange;
  return vexl::RangeBetween(TypeRange, labels_.back().range);
}

void Block::walkChildNodes(const WalkFunc& fn) const { fn(*Body); }

// Passes null through, so that a failed lookup can be handed over unchecked. The name is copied
// into the new object.
std::shared_ptr<const vexl::Attribute> AsVEXLAttribute(const Attribute* a) {
  if (!a) return nullptr;
  return std::make_shared<const vexl::Attribute>(
      vexl::Attribute{std::string(a->Name()), a->Expr, a->SrcRange(), a->NameRange});
}

namespace {

// The positions after an argument's name. w0_: bit 0 the out-of-line flag,
// then the lines, column and bytes from the name's start to the end of the
// definition. w1_: the lines, column and bytes from the name's start to
// the "=", then the lines, column and bytes to the end of the "=".
constexpr bitField kSrcLines{1, 14}, kSrcColumn{15, 12}, kSrcBytes{27, 31};
// Lines and bytes are stored as differences, but columns as they are. The fields of the end of the
// "=" count from its start, not from the name, which is why they can be so narrow.
constexpr bitField kEqLines{0, 4}, kEqColumn{4, 12}, kEqBytes{16, 16}, kEqEndLines{32, 2}, kEqEndColumn{34, 12},
    kEqEndBytes{46, 8};
static_assert(kSrcBytes.shift + kSrcBytes.bits <= 64 && kEqEndBytes.shift + kEqEndBytes.bits <= 64);

vexl::Pos tailPos(const vexl::Pos& from, uint64_t w, bitField lines, bitField column, bitField bytes) {
  return vexl::Pos{static_cast<int>(from.Line + static_cast<int64_t>(lines.get(w))), static_cast<int>(column.get(w)),
                   static_cast<int>(from.Byte + static_cast<int64_t>(bytes.get(w)))};
}

}  // namespace

Attribute::positions::positions(const vexl::Pos& from, const vexl::Pos& srcEnd, const vexl::Range& equals) {
  const vexl::Pos& eq = equals.Start;
  const vexl::Pos& eqEnd = equals.End;
  // Widened before subtracting, so that no difference can overflow an int.
  int64_t srcLines = int64_t{srcEnd.Line} - from.Line, srcBytes = int64_t{srcEnd.Byte} - from.Byte;
  int64_t eqLines = int64_t{eq.Line} - from.Line, eqBytes = int64_t{eq.Byte} - from.Byte;
  int64_t endLines = int64_t{eqEnd.Line} - eq.Line, endBytes = int64_t{eqEnd.Byte} - eq.Byte;
  // All or nothing: a single value too large for its field, such as an "=" very far from its name,
  // sends all three positions to the heap.
  if (kSrcLines.fits(srcLines) && kSrcColumn.fits(srcEnd.Column) && kSrcBytes.fits(srcBytes) &&
      kEqLines.fits(eqLines) && kEqColumn.fits(eq.Column) && kEqBytes.fits(eqBytes) && kEqEndLines.fits(endLines) &&
      kEqEndColumn.fits(eqEnd.Column) && kEqEndBytes.fits(endBytes)) {
    w0_ = kSrcLines.put(srcLines) | kSrcColumn.put(srcEnd.Column) | kSrcBytes.put(srcBytes);
    w1_ = kEqLines.put(eqLines) | kEqColumn.put(eq.Column) | kEqBytes.put(eqBytes) | kEqEndLines.put(endLines) |
          kEqEndColumn.put(eqEnd.Column) | kEqEndBytes.put(endBytes);
    return;
  }
  // Packed fields of w0_ start at bit 1, so bit 0 is set only here and tells the two forms apart.
  // w1_ then is the address of a record this object owns.
  w0_ = 1;
  w1_ = reinterpret_cast<uint64_t>(new whole{srcEnd, eq, eqEnd});
}

Attribute::positions::positions(const positions& other) : w0_(other.w0_), w1_(other.w1_) {
  // The words were copied above, address included; an out-of-line record needs its own copy, or
  // both destructors would delete the same one.
  if (outOfLine()) w1_ = reinterpret_cast<uint64_t>(new whole(*other.held()));
}

Attribute::positions::~positions() {
  if (outOfLine()) delete held();
}

vexl::Pos Attribute::positions::srcEnd(const vexl::Pos& from) const {
  return outOfLine() ? held()->srcEnd : tailPos(from, w0_, kSrcLines, kSrcColumn, kSrcBytes);
}

vexl::Pos Attribute::positions::equalsStart(const vexl::Pos& from) const {
  return outOfLine() ? held()->equalsStart : tailPos(from, w1_, kEqLines, kEqColumn, kEqBytes);
}

vexl::Pos Attribute::positions::equalsEnd(const vexl::Pos& from) const {
  if (outOfLine()) return held()->equalsEnd;
  return tailPos(equalsStart(from), w1_, kEqEndLines, kEqEndColumn, kEqEndBytes);
}

vexl::Range Attribute::SrcRange() const {
  // Must be the same start the positions were packed against; any other would shift the packed
  // lines and bytes.
  vexl::Pos from = NameRange.Start();
  return vexl::Range{NameRange.Filename(), from, tail_.srcEnd(from)};
}

vexl::Range Attribute::EqualsRange() const {
  vexl::Pos from = NameRange.Start();
  return vexl::Range{NameRange.Filename(), tail_.equalsStart(from), tail_.equalsEnd(from)};
}

std::shared_ptr<const vexl::Block> AsVEXLBlock(const Block* b) {
  if (!b) return nullptr;
  return std::make_shared<const vexl::Block>(vexl::Block{
      std::string(b->Type()), std::vector<std::string>(b->Labels().begin(), b->Labels().end()), b->Body, b->DefRange(),
      b->TypeRange, std::vector<vexl::Range>(b->LabelRanges().begin(), b->LabelRanges().end())});
}

// An empty range at the start of the body, where a missing argument is reported.
vexl::Range Body::MissingItemRange() const {
  return vexl::Range{SrcRange.Filename(), SrcRange.Start(), SrcRange.Start()};
}

// Takes what the schema names and returns the rest as a new body over the same lists, with the
// taken names hidden. The hidden names of this body are carried over, so calls can be chained:
// after a schema with "a", the remainder no longer shows "a" to the next one.
vexl::PartialContentResult Body::PartialContent(const vexl::BodySchema& schema) const {
  hiddenNames hidden = hidden_ != nullptr ? *hidden_ : hiddenNames{};
  auto content = std::make_shared<vexl::BodyContent>();
  content->MissingItemRange = MissingItemRange();
  vexl::Diagnostics diags;

  for (const auto& as : schema.Attributes) {
    auto it = Attributes->find(as.Name);
    // A hidden argument counts as absent, so requiring one that an earlier call took gives the
    // error below.
    if (it != Attributes->end() && !hidden.attrs.count(as.Name)) {
      hidden.attrs.insert(as.Name);
      content->Attributes[as.Name] = AsVEXLAttribute(it->second.get());
    } else if (as.Required) {
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Missing required argument",
          .Detail = text::Sprintf("The argument %q is required, but no definition was found.", as.Name),
          .Subject = MissingItemRange(),
      });
    }
  }

  // Points into the schema, which outlives the map. If a type is listed twice, the later entry
  // counts.
  std::map<std::string, const vexl::BlockHeaderSchema*, std::less<>> blockSchemas;
  for (const auto& bs : schema.Blocks) blockSchemas[bs.Type] = &bs;

  for (const auto& block : *Blocks) {
    if (hidden.blockTypes.count(block->Type())) continue;
    auto it = blockSchemas.find(block->Type());
    if (it == blockSchemas.end()) continue;
    const auto& names = it->second->LabelNames;
    size_t n = names.size();
    size_t k = block->Labels().size();
    vexl::Range context = vexl::RangeBetween(block->TypeRange, block->OpenBraceRange);
    // With one label expected and three given, the error points at index 1, the first label too
    // many. The block is reported and left out of the content.
    if (k > n) {
      std::string detail = n == 0 ? text::Sprintf("No labels are expected for %s blocks.", block->Type())
                                  : text::Sprintf("Only %d labels (%s) are expected for %s blocks.", n,
                                                  strings::Join(names, ", "), block->Type());
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = text::Sprintf("Extraneous label for %s", block->Type()),
          .Detail = detail,
          .Subject = block->LabelRanges()[n],
          .Context = context,
      });
      continue;
    }
    if (k < n) {
      // names[k] is the first label not given: for labels "type" and "name" and a block with one
      // label, the summary says that "name" is missing.
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = text::Sprintf("Missing %s for %s", names[k], block->Type()),
          .Detail =
              text::Sprintf("All %s blocks must have %d labels (%s).", block->Type(), n, strings::Join(names, ", ")),
          .Subject = block->OpenBraceRange,
          .Context = context,
      });
      continue;
    }
    content->Blocks.push_back(AsVEXLBlock(block.get()));
  }
  // Only after the loop, which would otherwise skip the blocks this very schema asks for. Types
  // are hidden even if no block was found or its labels were wrong, so that Content does not
  // report such a block a second time as unsupported.
  for (const auto& bs : schema.Blocks) hidden.blockTypes.insert(bs.Type);

  auto remain = std::make_shared<Body>(Attributes, Blocks, SrcRange, EndRange);
  remain->hidden_ = std::make_unique<const hiddenNames>(std::move(hidden));
  return {content, remain, diags};
}

// Everything PartialContent left visible is an error here. Names hidden by earlier calls stay
// hidden in its remainder and so are not reported.
vexl::ContentResult Body::Content(const vexl::BodySchema& schema) const {
  auto partial = PartialContent(schema);
  // Relies on PartialContent making its remainder as a Body.
  const auto& remain = static_cast<const Body&>(*partial.Remain);
  vexl::Diagnostics diags = partial.Diags;

  for (const auto& [name, attr] : *Attributes) {
    if (remain.attrHidden(name)) continue;
    std::vector<std::string> candidates;
    for (const auto& as : schema.Attributes) {
      // Only arguments not yet found are suggested, since a correction to one already defined
      // would make a duplicate.
      if (!partial.Content->Attributes.count(as.Name)) candidates.push_back(as.Name);
    }
    std::string hint;
    std::string suggestion = vexl::NameSuggestion(name, candidates);
    if (!suggestion.empty()) {
      hint = text::Sprintf(" Did you mean %q?", suggestion);
    } else {
      // Without a similar argument name, looks for a block type of exactly this name: the user may
      // have written an argument where a block belongs.
      for (const auto& bs : schema.Blocks) {
        if (bs.Type == name) {
          hint = text::Sprintf(" Did you mean to define a block of type %q?", name);
          break;
        }
      }
    }
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Unsupported argument",
        .Detail = text::Sprintf("An argument named %q is not expected here.%s", name, hint),
        .Subject = attr->NameRange,
    });
  }

  for (const auto& block : *Blocks) {
    if (remain.blockHidden(block->Type())) continue;
    std::vector<std::string> candidates;
    // Unlike arguments, types already in use remain candidates, because a block type may occur
    // many times.
    for (const auto& bs : schema.Blocks) candidates.push_back(bs.Type);
    std::string hint;
    std::string suggestion = vexl::NameSuggestion(block->Type(), candidates);
    if (!suggestion.empty()) {
      hint = text::Sprintf(" Did you mean %q?", suggestion);
    } else {
      // The reverse of the hint for arguments: a block was written where an argument of that name
      // is expected.
      for (const auto& as : schema.Attributes) {
        if (as.Name == block->Type()) {
          hint = text::Sprintf(" Did you mean to define argument %q? If so, use the equals sign to assign it a value.",
                               as.Name);
          break;
        }
      }
    }
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Unsupported block type",
        .Detail = text::Sprintf("Blocks of type %q are not expected here.%s", block->Type(), hint),
        .Subject = block->TypeRange,
    });
  }
  return {partial.Content, diags};
}

vexl::AttributesResult Body::JustAttributes() const {
  vexl::AttributesResult out;
  // One error at the first block stands for all of them, and the arguments are still collected, so
  // the caller gets both.
  if (!Blocks->empty()) {
    const auto& first = Blocks->front();
    out.Diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = text::Sprintf("Unexpected %q block", first->Type()),
        .Detail = "Blocks are not allowed here.",
        .Subject = first->TypeRange,
    });
  }
  for (const auto& [name, attr] : *Attributes) {
    if (attrHidden(name)) continue;
    out.Attributes[std::string(name)] = AsVEXLAttribute(attr.get());
  }
  return out;
}

// ---- position lookups ----

std::vector<const Block*> Body::blockWalk(int64_t offset) const {
  // Ends up with the outermost block first and each further one inside the body of the one before;
  // empty when no block holds the offset. The pointers do not own their blocks.
  std::vector<const Block*> found;
  const Body* cur = this;
  while (cur) {
    const Block* next = nullptr;
    for (const auto& b : *cur->Blocks) {
      if (contains(b->Range(), offset)) {
        next = b.get();
        break;
      }
    }
    // No block of this body holds the offset, so the last one found is the innermost.
    if (!next) break;
    found.push_back(next);
    cur = next->Body.get();
  }
  return found;
}

std::vector<std::shared_ptr<const vexl::Block>> Body::BlocksAtPos(const vexl::Pos& pos) const {
  std::vector<std::shared_ptr<const vexl::Block>> out;
  for (const Block* b : blockWalk(pos.Byte)) out.push_back(AsVEXLBlock(b));
  return out;
}

std::shared_ptr<const vexl::Block> Body::InnermostBlockAtPos(const vexl::Pos& pos) const {
  auto found = blockWalk(pos.Byte);
  return found.empty() ? nullptr : AsVEXLBlock(found.back());
}

// Looks only at the blocks directly in this body, without walking further down.
std::shared_ptr<const vexl::Block> Body::OutermostBlockAtPos(const vexl::Pos& pos) const {
  for (const auto& b : *Blocks) {
    if (contains(b->Range(), pos.Byte)) return AsVEXLBlock(b.get());
  }
  return nullptr;
}

const Attribute* Body::attributeAt(int64_t offset) const {
  auto found = blockWalk(offset);
  // Only the body of the innermost block is searched, or this body when the offset is in no block.
  // An offset in a block's header therefore finds no argument.
  const Body* body = found.empty() ? this : found.back()->Body.get();
  for (const auto& [_, a] : *body->Attributes) {
    if (contains(a->SrcRange(), offset)) return a.get();
  }
  return nullptr;
}

std::shared_ptr<const vexl::Attribute> Body::AttributeAtPos(const vexl::Pos& pos) const {
  return AsVEXLAttribute(attributeAt(pos.Byte));
}

vexl::ExpressionPtr Body::OutermostExprAtPos(const vexl::Pos& pos) const {
  const Attribute* a = attributeAt(pos.Byte);
  // An offset on the name or the "=" lies in the argument but not in its expression, and gives
  // null.
  if (!a || !contains(a->Expr->Range(), pos.Byte)) return nullptr;
  return a->Expr;
}

// ---- navigation ----

const Block* Navigation::topBlockAt(int64_t offset) const {
  // The top-level blocks are in source order and do not overlap, so the
  // only one that can hold the offset is the last one starting at or before
  // it: a binary search keeps rendering a diagnostic independent of the
  // number of blocks in the file.
  const auto& blocks = *root_->Blocks;
  // With blocks starting at bytes 0, 50 and 120, offset 70 makes this point at the third, and the
  // candidate is the second.
  auto after = std::partition_point(blocks.begin(), blocks.end(),
                                    [&](const auto& b) { return b->TypeRange.Start().Byte <= offset; });
  // The offset lies before the first block, or there are no blocks; stepping back would leave the
  // list.
  if (after == blocks.begin()) return nullptr;
  const Block* b = std::prev(after)->get();
  // The offset may still fall in the gap after the candidate's end.
  return contains(b->Range(), offset) ? b : nullptr;
}

// Gives the type and the quoted labels, such as block "b0", or an empty string outside the
// top-level blocks. Nested blocks are not named.
std::string Navigation::ContextString(int64_t offset) const {
  const Block* b = topBlockAt(offset);
  if (!b) return "";
  std::string out(b->Type());
  for (std::string_view l : b->Labels()) out += text::Sprintf(" %q", l);
  return out;
}

vexl::Range Navigation::ContextDefRange(int64_t offset) const {
  const Block* b = topBlockAt(offset);
  return b ? b->DefRange() : vexl::Range{};
}

}  // namespace vexlsyntax
