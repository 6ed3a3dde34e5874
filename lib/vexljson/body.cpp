/*
 * Decodes a JSON node tree into the attributes and blocks that a schema names. PartialContent does
 * the main work: it flattens the node into a list of properties, matches them by name and returns
 * a new body that hides the names it used. Content builds on it and reports the properties still
 * unmatched, while JustAttributes reads an object without a schema. Problems are gathered as
 * diagnostics next to whatever could be decoded, so a bad property does not stop the others.
 * Attributes and block bodies share ownership of the whole tree.
 */
#include "lib/vexljson/body.h"

#include <algorithm>

#include "lib/vexl/name_hint.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

// Callers pass a start range as subject, so the mark falls on the opening of the wrong value and
// not on the whole of a long one.
vexl::Diagnostic typeError(std::string detail, const vexl::Range& subject) {
  return vexl::Diagnostic{.Severity = vexl::DiagError,
                          .Summary = "Incorrect JSON value type",
                          .Detail = std::move(detail),
                          .Subject = subject};
}

// The pointers in attrs are borrowed from the tree, so its owner must be held while they are in
// use. Anything that goes into a result has to pass through share first.
struct collected {
  std::vector<const objectAttr*> attrs;
  vexl::Diagnostics diags;
};

// The properties of n: an object's own, an array's objects' merged in
// order. label names the block label being read, when one is.
collected collectDeepAttrs(const node& n, const std::string* label) {
  collected out;
  // A null counts as having no properties and is no error here. At a label level the empty list
  // then leads to "Missing block label".
  if (as<nullVal>(&n) != nullptr) return out;
  if (const auto* obj = as<objectVal>(&n)) {
    for (const auto& a : obj->Attrs) out.attrs.push_back(a.get());
    return out;
  }
  if (const auto* arr = as<arrayVal>(&n)) {
    for (const auto& v : arr->Values) {
      // Merging goes one level deep: an array or a null inside the array is reported like a number
      // would be. The bad element is skipped and the rest still count, so [{"name": "a"}, 5] gives
      // one property and one diagnostic.
      if (const auto* obj = as<objectVal>(v.get())) {
        for (const auto& a : obj->Attrs) out.attrs.push_back(a.get());
        continue;
      }
      out.diags.Append(typeError(
          label != nullptr
              ? text::Sprintf("A JSON object is required here, to specify %s labels for this block.", *label)
              : "A JSON object is required here, to define arguments and child blocks.",
          v->StartRange()));
    }
    return out;
  }
  out.diags.Append(typeError(
      label != nullptr
          ? text::Sprintf("Either a JSON object or JSON array of objects is required here, to specify %s labels for "
                          "this block.",
                          *label)
          : "Either a JSON object or JSON array of objects is required here, to define arguments and child blocks.",
      n.StartRange()));
  return out;
}

// a must belong to the tree that owner keeps alive, because share ties the value to that ownership
// without checking. Range runs from the start of the name to the end of the value, while NameRange
// covers the name alone.
std::shared_ptr<const vexl::Attribute> makeAttribute(const std::shared_ptr<const node>& owner,
                                                     const objectAttr& a) {
  auto attr = std::make_shared<vexl::Attribute>();
  attr->Name = a.Name;
  attr->Expr = std::make_shared<expression>(share(owner, a.Value.get()));
  attr->Range = vexl::Range{a.NameRange.Filename, a.NameRange.Start, a.Value->Range().End};
  attr->NameRange = a.NameRange;
  return attr;
}

// What one call of unpackBlock works on; the label lists grow and shrink
// as the levels are read.
struct blockUnpacker {
  // The references point at the caller's body, schema and results, so an unpacker must not outlive
  // the call that made it. Blocks and diagnostics go straight into the caller's lists.
  const std::shared_ptr<const node>& owner;
  const vexl::BlockHeaderSchema& schema;
  const vexl::Range& typeRange;
  std::vector<std::string> labels;
  std::vector<vexl::Range> labelRanges;
  vexl::Blocks& blocks;
  vexl::Diagnostics& diags;

  // On entry labels and labelRanges hold exactly level entries. For the labels kind and name,
  // {"net": {"a": {}}} pushes "net" at level 0 and "a" at level 1, and level 2 finds the value
  // that becomes the block.
  void unpack(const node& v, size_t level) {
    if (level < schema.LabelNames.size()) {
      const std::string& labelName = schema.LabelNames[level];
      collected c = collectDeepAttrs(v, &labelName);
      diags.Extend(c.diags);
      // This test comes after the collection's diagnostics were added, so a value such as [3]
      // gives two: the wrong element and the missing label.
      if (c.attrs.empty()) {
        diags.Append(vexl::Diagnostic{
            .Severity = vexl::DiagError,
            .Summary = "Missing block label",
            .Detail = text::Sprintf(
                "At least one object property is required, whose name represents the %s block's %s.", schema.Type,
                labelName),
            .Subject = v.StartRange(),
        });
        return;
      }
      // Each property name is a label here, "//" included. The pops restore both lists for the
      // next sibling; without them its blocks would carry the labels of this one.
      for (const objectAttr* a : c.attrs) {
        labels.push_back(a->Name);
        labelRanges.push_back(a->NameRange);
        unpack(*a->Value, level + 1);
        labels.pop_back();
        labelRanges.pop_back();
      }
      return;
    }
    if (as<nullVal>(&v) != nullptr) return;
    if (const auto* obj = as<objectVal>(&v)) {
      add(v, obj->OpenRange);
      return;
    }
    if (const auto* arr = as<arrayVal>(&v)) {
      // Elements are not checked here: [7] gives a block whose body reports the wrong type when it
      // is decoded. The blocks of one array all get its opening bracket as definition range.
      for (const auto& elem : arr->Values) add(*elem, arr->OpenRange);
      return;
    }
    diags.Append(typeError(text::Sprintf("Either a JSON object or a JSON array is required, representing the "
                                         "contents of one or more %q blocks.",
                                         schema.Type),
                           v.StartRange()));
  }

  // The label lists are copied, since unpack goes on changing them after the block is made.
  void add(const node& bodyNode, const vexl::Range& defRange) {
    auto b = std::make_shared<vexl::Block>();
    b->Type = schema.Type;
    b->Labels = labels;
    b->Body = std::make_shared<body>(share(owner, &bodyNode));
    b->DefRange = defRange;
    b->TypeRange = typeRange;
    b->LabelRanges = labelRanges;
    blocks.push_back(std::move(b));
  }
};

}  // namespace

vexl::PartialContentResult body::PartialContent(const vexl::BodySchema& schema) const {
  collected c = collectDeepAttrs(*val_, nullptr);
  vexl::Diagnostics diags = std::move(c.diags);
  // Starting from the names already hidden makes hiding add up over a chain of partial decodings.
  std::set<std::string> used = hiddenAttrs_;
  auto content = std::make_shared<vexl::BodyContent>();
  content->MissingItemRange = MissingItemRange();

  for (const objectAttr* a : c.attrs) {
    // The test uses the names hidden before this call, not the growing used set. Otherwise a
    // second property of the same name would vanish: a repeated argument would go unreported and a
    // repeated block type would lose its blocks.
    if (hiddenAttrs_.count(a->Name) != 0) continue;
    auto argument = std::find_if(schema.Attributes.begin(), schema.Attributes.end(),
                                 [&](const vexl::AttributeSchema& s) { return s.Name == a->Name; });
    // Arguments are tried before block types, so a name the schema lists as both is read as an
    // argument. On a repeat the first value stays and the later one is only reported.
    if (argument != schema.Attributes.end()) {
      auto existing = content->Attributes.find(argument->Name);
      if (existing != content->Attributes.end()) {
        diags.Append(vexl::Diagnostic{
            .Severity = vexl::DiagError,
            .Summary = "Duplicate argument",
            .Detail = text::Sprintf("The argument %q was already set at %s.", a->Name,
                                    existing->second->Range.String()),
            .Subject = a->NameRange,
            .Context = a->NameRange,
        });
        continue;
      }
      content->Attributes.emplace(argument->Name, makeAttribute(val_, *a));
      used.insert(a->Name);
      continue;
    }
    auto blockType = std::find_if(schema.Blocks.begin(), schema.Blocks.end(),
                                  [&](const vexl::BlockHeaderSchema& s) { return s.Type == a->Name; });
    if (blockType != schema.Blocks.end()) {
      blockUnpacker u{val_, *blockType, a->NameRange, {}, {}, content->Blocks, diags};
      u.unpack(*a->Value, 0);
      // The name counts as used even when unpacking failed, so Content does not also report it as
      // extraneous. A name that matches nothing is left visible in the remaining body without a
      // diagnostic.
      used.insert(a->Name);
    }
  }

  for (const vexl::AttributeSchema& s : schema.Attributes) {
    if (!s.Required || content->Attributes.count(s.Name) != 0) continue;
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Missing required argument",
        .Detail = text::Sprintf("The argument %q is required, but no definition was found.", s.Name),
        .Subject = content->MissingItemRange,
    });
  }
  return {std::move(content), std::make_shared<body>(val_, std::move(used)), std::move(diags)};
}

vexl::ContentResult body::Content(const vexl::BodySchema& schema) const {
  vexl::PartialContentResult partial = PartialContent(schema);
  // The cast relies on PartialContent returning a body as Remain. hidden refers into that object,
  // so partial.Remain has to stay in place until the loops below are done.
  const auto& remain = static_cast<const body&>(*partial.Remain);
  const std::set<std::string>& hidden = remain.hiddenAttrs();

  std::vector<std::string> suggestions;
  // An argument already consumed is no useful suggestion, since setting it again would be a
  // duplicate. Block types may repeat, so they stay in the list.
  for (const vexl::AttributeSchema& s : schema.Attributes) {
    if (hidden.count(s.Name) == 0) suggestions.push_back(s.Name);
  }
  for (const vexl::BlockHeaderSchema& s : schema.Blocks) suggestions.push_back(s.Type);

  // The collection's own diagnostics were reported by the partial decoding.
  collected c = collectDeepAttrs(*val_, nullptr);
  for (const objectAttr* a : c.attrs) {
    if (a->Name == "//" || hidden.count(a->Name) != 0) continue;
    std::string hint = vexl::NameSuggestion(a->Name, suggestions);
    partial.Diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Extraneous JSON object property",
        .Detail = text::Sprintf("No argument or block type is named %q.%s", a->Name,
                                hint.empty() ? std::string() : text::Sprintf(" Did you mean %q?", hint)),
        .Subject = a->NameRange,
        .Context = a->NameRange,
    });
  }
  return {std::move(partial.Content), std::move(partial.Diags)};
}

vexl::AttributesResult body::JustAttributes() const {
  vexl::AttributesResult out;
  const auto* obj = as<objectVal>(val_.get());
  // Unlike collectDeepAttrs, this accepts neither an array of objects nor a null: both give one
  // diagnostic and no attributes.
  if (obj == nullptr) {
    out.Diags.Append(
        typeError("A JSON object is required here, setting the arguments for this block.", val_->StartRange()));
    return out;
  }
  for (const auto& a : obj->Attrs) {
    if (a->Name == "//" || hiddenAttrs_.count(a->Name) != 0) continue;
    // As in PartialContent, the first definition is kept and a later one is reported with the
    // place of the first.
    auto existing = out.Attributes.find(a->Name);
    if (existing != out.Attributes.end()) {
      out.Diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Duplicate attribute definition",
          .Detail =
              text::Sprintf("The argument %q was already set at %s.", a->Name, existing->second->Range.String()),
          .Subject = a->NameRange,
      });
      continue;
    }
    out.Attributes.emplace(a->Name, makeAttribute(val_, *a));
  }
  return out;
}

vexl::Range body::MissingItemRange() const {
  if (const auto* obj = as<objectVal>(val_.get())) return obj->CloseRange;
  if (const auto* arr = as<arrayVal>(val_.get())) return arr->OpenRange;
  return val_->StartRange();
}

}  // namespace vexljson
