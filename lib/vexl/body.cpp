/*
 * Presents several bodies as one and answers position lookups on a file. MergeBodies flattens its
 * input into a single MergedBodies, whose decode asks each member in turn, joins their arguments
 * and blocks, and looks for missing arguments last. What a partial decode leaves over goes back
 * through MergeBodies, so the remainder can be decoded in the same way.
 */
#include "lib/vexl/body.h"

#include "platform/text/format.h"

namespace vexl {

Blocks Blocks::OfType(const std::string& type) const {
  Blocks out;
  for (const auto& b : *this) {
    if (b->Type == type) out.push_back(b);
  }
  return out;
}

// The first block of a type creates its list. The map is sorted by type name, so the order between
// blocks of different types is lost.
std::map<std::string, Blocks> Blocks::ByType() const {
  std::map<std::string, Blocks> out;
  for (const auto& b : *this) out[b->Type].push_back(b);
  return out;
}

namespace {

// The later definition of a name already in into is an error; the earlier
// one stays.
void mergeAttributes(Attributes& into, const Attributes& from, Diagnostics& diags) {
  for (const auto& [name, attr] : from) {
    auto it = into.find(name);
    if (it != into.end()) {
      diags.Append(Diagnostic{
          .Severity = DiagError,
          .Summary = "Duplicate argument",
          .Detail = text::Sprintf("Argument %q was already set at %s", name, it->second->NameRange.String()),
          .Subject = attr->NameRange,
      });
      continue;
    }
    into.emplace(name, attr);
  }
}

class MergedBodies final : public Body {
 public:
  explicit MergedBodies(std::vector<BodyPtr> members) : members_(std::move(members)) {}

  const std::vector<BodyPtr>& Members() const { return members_; }

  ContentResult Content(const BodySchema& schema) const override {
    auto r = decode(schema, false);
    return {r.Content, r.Diags};
  }

  PartialContentResult PartialContent(const BodySchema& schema) const override { return decode(schema, true); }

  AttributesResult JustAttributes() const override {
    AttributesResult out;
    for (const auto& m : members_) {
      auto r = m->JustAttributes();
      out.Diags.Extend(r.Diags);
      mergeAttributes(out.Attributes, r.Attributes, out.Diags);
    }
    return out;
  }

  Range MissingItemRange() const override {
    // front() needs at least one member, so the empty body answers with a placeholder name.
    if (members_.empty()) return Range{"<empty>", {}, {}};
    return members_.front()->MissingItemRange();
  }

 private:
  PartialContentResult decode(const BodySchema& schema, bool partial) const {
    // The members never report a missing argument; that is decided over
    // all of them together at the end.
    BodySchema working{{}, schema.Blocks};
    for (const auto& a : schema.Attributes) working.Attributes.push_back({a.Name, false});

    auto content = std::make_shared<BodyContent>();
    Diagnostics diags;
    std::vector<BodyPtr> leftovers;
    for (const auto& m : members_) {
      std::shared_ptr<const BodyContent> c;
      if (partial) {
        auto r = m->PartialContent(working);
        // A null remainder is left out, because the merged body built from this list calls through
        // every member pointer.
        if (r.Remain) leftovers.push_back(r.Remain);
        c = r.Content;
        diags.Extend(r.Diags);
      } else {
        auto r = m->Content(working);
        c = r.Content;
        diags.Extend(r.Diags);
      }
      // The diagnostics were taken above, so a member without content still has its errors
      // reported.
      if (!c) continue;
      mergeAttributes(content->Attributes, c->Attributes, diags);
      // Blocks follow the order of the members, then the order inside each member.
      content->Blocks.insert(content->Blocks.end(), c->Blocks.begin(), c->Blocks.end());
    }
    // An argument set only in the second member counts as present here; had the members seen
    // Required, the first could have reported it missing.
    for (const auto& a : schema.Attributes) {
      if (a.Required && !content->Attributes.count(a.Name)) {
        diags.Append(Diagnostic{
            .Severity = DiagError,
            .Summary = "Missing required argument",
            .Detail = text::Sprintf("The argument %q is required, but was not set.", a.Name),
        });
      }
    }
    return {content, MergeBodies(leftovers), diags};
  }

  std::vector<BodyPtr> members_;
};

}  // namespace

BodyPtr EmptyBody() {
  // Built directly, since MergeBodies itself calls EmptyBody for an empty list and the two would
  // recurse.
  static const BodyPtr empty = std::make_shared<const MergedBodies>(std::vector<BodyPtr>{});
  return empty;
}

// The first pass counts the final members. For {A, merged(B, C), EmptyBody()} the count is 1 + 2 +
// 0 = 3 and the result holds A, B, C in that order. Opening one level is enough, as a merged body
// never contains another.
BodyPtr MergeBodies(const std::vector<BodyPtr>& bodies) {
  if (bodies.empty()) return EmptyBody();
  size_t count = 0;
  bool anyMerged = false;
  for (const auto& b : bodies) {
    if (auto m = dynamic_cast<const MergedBodies*>(b.get())) {
      anyMerged = true;
      count += m->Members().size();
    } else {
      ++count;
    }
  }
  if (!anyMerged) return std::make_shared<const MergedBodies>(bodies);
  if (count == 0) return EmptyBody();
  std::vector<BodyPtr> flat;
  flat.reserve(count);
  for (const auto& b : bodies) {
    if (auto m = dynamic_cast<const MergedBodies*>(b.get())) {
      flat.insert(flat.end(), m->Members().begin(), m->Members().end());
    } else {
      flat.push_back(b);
    }
  }
  return std::make_shared<const MergedBodies>(std::move(flat));
}

// ---- File ----

std::vector<std::shared_ptr<const Block>> File::BlocksAtPos(const Pos& pos) const {
  // The lookup interfaces do not derive from Body, so this casts across to another base of the
  // concrete class; a null Body also gives null. MergedBodies implements none of them, so a file
  // with a merged body gets the empty answer.
  if (auto f = dynamic_cast<const BlocksAtPosFinder*>(Body.get())) return f->BlocksAtPos(pos);
  return {};
}

std::shared_ptr<const Block> File::OutermostBlockAtPos(const Pos& pos) const {
  if (auto f = dynamic_cast<const OutermostBlockAtPosFinder*>(Body.get())) return f->OutermostBlockAtPos(pos);
  return nullptr;
}

std::shared_ptr<const Block> File::InnermostBlockAtPos(const Pos& pos) const {
  if (auto f = dynamic_cast<const InnermostBlockAtPosFinder*>(Body.get())) return f->InnermostBlockAtPos(pos);
  return nullptr;
}

ExpressionPtr File::OutermostExprAtPos(const Pos& pos) const {
  if (auto f = dynamic_cast<const OutermostExprAtPosFinder*>(Body.get())) return f->OutermostExprAtPos(pos);
  return nullptr;
}

std::shared_ptr<const Attribute> File::AttributeAtPos(const Pos& pos) const {
  if (auto f = dynamic_cast<const AttributeAtPosFinder*>(Body.get())) return f->AttributeAtPos(pos);
  return nullptr;
}

}  // namespace vexl
