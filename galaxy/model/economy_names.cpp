/*
 * Translates economy and government codes to names, localisation keys and back through two
 * constant tables. The conversions all go through the two table accessors, so a name and its key
 * cannot drift apart. "Corporate" stands in both tables, as government 6 and economy 9, so a name
 * has to be looked up with the function of its own kind.
 */
#include "galaxy/model/economy_names.h"

#include "src/core/containers/named_value_table.h"

namespace economy_names_detail {

constexpr NamedValueTable::Entry kGovernmentEntries[] = {
    {"Undefined", 0},  {"None", 1},         {"Anarchy", 2},    {"Colony", 3},       {"Democracy", 4},
    {"Imperial", 5},   {"Corporate", 6},    {"Communism", 7},  {"Feudal", 8},       {"Dictatorship", 9},
    {"Theocracy", 10}, {"Cooperative", 11}, {"Patronage", 12}, {"Confederacy", 13}, {"PrisonColony", 14},
};

constexpr NamedValueTable::Entry kEconomyEntries[] = {
    {"Undefined", 0},     {"None", 1},         {"Extraction", 2},    {"Agri", 3},          {"Industrial", 4},
    {"Service", 5},       {"HighTech", 6},     {"Refinery", 7},      {"Military", 8},      {"Corporate", 9},
    {"Governmental", 10}, {"Financial", 11},   {"Terraforming", 12}, {"Construction", 13}, {"Educational", 14},
    {"Research", 15},     {"Monastic", 16},    {"Health", 17},       {"Penal", 18},        {"Retail", 19},
    {"Tourism", 20},      {"Hospitality", 21},
};

// These compare the number of entries with the enum, not their order or values; a swapped pair
// would still compile.
static_assert(sizeof(kGovernmentEntries) / sizeof(kGovernmentEntries[0]) == GovernmentType_Count);
static_assert(sizeof(kEconomyEntries) / sizeof(kEconomyEntries[0]) == EconomyType_Count);

// The last argument is the code returned for an unknown name.
constexpr NamedValueTable kGovernmentTable(kGovernmentEntries, GovernmentType_Count, GovernmentType_Count);
constexpr NamedValueTable kEconomyTable(kEconomyEntries, EconomyType_Count, EconomyType_Count);

// Economy 3 becomes "$Economy_Agri;". A code outside the table still yields a well-formed key,
// "$Economy_UNKNOWN_VALUE;".
oStringA LocKey(const char* prefix, const char* name) {
  oStringA key(prefix);
  key.AppendCString(name);
  key.AppendChar(';');
  return key;
}

}  // namespace economy_names_detail

// The tables are constexpr, so the references hold for the whole run and can be used during static
// initialisation.
const NamedValueTable& GovernmentTypeTable() { return economy_names_detail::kGovernmentTable; }
const NamedValueTable& EconomyTypeTable() { return economy_names_detail::kEconomyTable; }

oStringA GetEconomyName(int32_t economy) { return oStringA(EconomyTypeTable().NameOf(economy)); }
oStringA GetGovernmentName(int32_t government) { return oStringA(GovernmentTypeTable().NameOf(government)); }
const char* GetGovernmentNameText(int32_t government) { return GovernmentTypeTable().NameOf(government); }

oStringA EconomyLocKey(int32_t economy) {
  return economy_names_detail::LocKey("$Economy_", EconomyTypeTable().NameOf(economy));
}

oStringA GovernmentLocKey(int32_t government) {
  return economy_names_detail::LocKey("$Government_", GovernmentTypeTable().NameOf(government));
}

int32_t EconomyFromName(const oStringA& name) { return EconomyTypeTable().ValueOf(name.Text()); }
int32_t GovernmentFromName(const oStringA& name) { return GovernmentTypeTable().ValueOf(name.Text()); }
