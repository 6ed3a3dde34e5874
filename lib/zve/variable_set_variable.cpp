/*
 * Turns calls on the variables of a variable set into requests below varsets/<set
 * ID>/relationships/vars, and describes for the codec the records those requests send and return.
 * Each call builds an Op, hands it the IDs in path order, adds options where the call has them,
 * and ends with send. Calls on a single variable share one helper, so their path and ID checks
 * cannot drift apart. The service holds nothing but a reference to its client.
 */
#include "lib/zve/check_errors.h"
#include "lib/zve/variable_set.h"
#include "lib/zve/variable_set_variable.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {


class variableSetVariables : public zve::VariableSetVariables {
 public:
  explicit variableSetVariables(const Client& c) : client(c) {}

  errors::Result<VariableSetVariable> Create(const context::Context& ctx, const std::string& variableSetID,
                                             const VariableSetVariableCreateOptions* options) override {
    Op o = op(client, ctx, "POST", "varsets/%s/relationships/vars").id(variableSetID, kBadVariableSetID);
    // The guard keeps the lines below from reading through a null pointer; with null options the
    // request goes out unchecked and without a body.
    if (options != nullptr) {
      // The key comes before the category, so options lacking both fail with kKeyRequired. The
      // category only has to be present: its value is not looked at, and an empty Error means the
      // check passed.
      o.required(options->Key, kKeyRequired).check([&] {
        return options->Category.has_value() ? errors::Error() : kCategoryRequired;
      });
    }
    return o.options(options).send<VariableSetVariable>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& variableSetID,
                       const std::string& variableID) override {
    // send without a record type gives back just an Error, since a deletion has no record to
    // return.
    return one(ctx, "DELETE", variableSetID, variableID).send();
  }
  errors::Result<VariableSetVariableList> List(const context::Context& ctx, const std::string& variableSetID,
                                               const VariableSetVariableListOptions* options) override {
    return op(client, ctx, "GET", "varsets/%s/relationships/vars")
        .id(variableSetID, kBadVariableSetID)
        .options(options)
        .send<VariableSetVariableList>();
  }
  errors::Result<VariableSetVariable> Read(const context::Context& ctx, const std::string& variableSetID,
                                           const std::string& variableID) override {
    return one(ctx, "GET", variableSetID, variableID).send<VariableSetVariable>();
  }
  errors::Result<VariableSetVariable> Update(const context::Context& ctx, const std::string& variableSetID,
                                             const std::string& variableID,
                                             const VariableSetVariableUpdateOptions* options) override {
    return one(ctx, "PATCH", variableSetID, variableID).options(options).send<VariableSetVariable>();
  }

  // Held by reference, not copied, so the client must outlive this service.
  const Client& client;

 private:
  // The operation on one variable of a set, both IDs checked.
  Op one(const context::Context& ctx, const char* method, const std::string& variableSetID,
         const std::string& variableID) {
    // The two placeholders are filled by the id calls in order, set first and variable second:
    // "varset-1" and "var-1" give varsets/varset-1/relationships/vars/var-1. Swapping the calls
    // would swap the IDs in the path and the order of the errors.
    Op o = op(client, ctx, method, "varsets/%s/relationships/vars/%s");
    o.id(variableSetID, kBadVariableSetID).id(variableID, kBadVariableID);
    return o;
  }
};

}  // namespace

std::unique_ptr<zve::VariableSetVariables> newVariableSetVariables(const Client& c) {
  return std::make_unique<variableSetVariables>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// These strings are the names in the JSON document, so changing one changes what is read from an
// answer. The relation is called varset, in the singular, while the path says varsets.
JSONAPI_RECORD_OUT_OF_LINE(VariableSetVariable, "zve.VariableSetVariable", JSONAPI_FIELD(ID, .jsonapi = "primary,vars"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key"), JSONAPI_FIELD(Value, .jsonapi = "attr,value"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"), JSONAPI_FIELD(VEXL, .jsonapi = "attr,vexl"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive"),
    JSONAPI_FIELD(VersionID, .jsonapi = "attr,version-id"),
    JSONAPI_FIELD(VariableSet, .jsonapi = "relation,varset"));

JSONAPI_RECORD_OUT_OF_LINE(VariableSetVariableList, "zve.VariableSetVariableList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(VariableSetVariableListOptions, "zve.VariableSetVariableListOptions", JSONAPI_BASE(ListOptions));

// With omitempty an absent optional is left out, but a present empty one is still sent: a Value of
// "" goes out as "value":"" and a VEXL of false as "vexl":false. Key and Category lack it on
// purpose of the checks in Create, which demand both.
JSONAPI_RECORD_OUT_OF_LINE(VariableSetVariableCreateOptions, "zve.VariableSetVariableCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,vars"), JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"),
    JSONAPI_FIELD(VEXL, .jsonapi = "attr,vexl,omitempty"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive,omitempty"));

// Key is omitempty here, unlike in the create record, so an update can change the value alone
// without naming the key.
JSONAPI_RECORD_OUT_OF_LINE(VariableSetVariableUpdateOptions, "zve.VariableSetVariableUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,vars"), JSONAPI_FIELD(Key, .jsonapi = "attr,key,omitempty"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(VEXL, .jsonapi = "attr,vexl,omitempty"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive,omitempty"));

}  // namespace zve
