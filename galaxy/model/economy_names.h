// Economy and government codes of star systems and stations, their names and
// their localisation keys.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class NamedValueTable;

enum GovernmentType : int32_t {
  GovernmentType_Undefined = 0,
  GovernmentType_None = 1,
  GovernmentType_Anarchy = 2,
  GovernmentType_Colony = 3,
  GovernmentType_Democracy = 4,
  GovernmentType_Imperial = 5,
  GovernmentType_Corporate = 6,
  GovernmentType_Communism = 7,
  GovernmentType_Feudal = 8,
  GovernmentType_Dictatorship = 9,
  GovernmentType_Theocracy = 10,
  GovernmentType_Cooperative = 11,
  GovernmentType_Patronage = 12,
  GovernmentType_Confederacy = 13,
  GovernmentType_PrisonColony = 14,
  // The number of codes, and the code of a name not in the table.
  GovernmentType_Count = 15,
};

enum EconomyType : int32_t {
  EconomyType_Undefined = 0,
  EconomyType_None = 1,
  EconomyType_Extraction = 2,
  EconomyType_Agri = 3,
  EconomyType_Industrial = 4,
  EconomyType_Service = 5,
  EconomyType_HighTech = 6,
  EconomyType_Refinery = 7,
  EconomyType_Military = 8,
  EconomyType_Corporate = 9,
  EconomyType_Governmental = 10,
  EconomyType_Financial = 11,
  EconomyType_Terraforming = 12,
  EconomyType_Construction = 13,
  EconomyType_Educational = 14,
  EconomyType_Research = 15,
  EconomyType_Monastic = 16,
  EconomyType_Health = 17,
  EconomyType_Penal = 18,
  EconomyType_Retail = 19,
  EconomyType_Tourism = 20,
  EconomyType_Hospitality = 21,
  // The number of codes, and the code of a name not in the table.
  EconomyType_Count = 22,
};

// The constant name tables (15 and 22 entries; defaults 15 and 22).
const NamedValueTable& GovernmentTypeTable();
const NamedValueTable& EconomyTypeTable();

// The name of a code; "UNKNOWN_VALUE" for a code not in the table.
oStringA GetEconomyName(int32_t economy);
oStringA GetGovernmentName(int32_t government);
// The table's own zero-terminated text ("UNKNOWN_VALUE" when absent).
const char* GetGovernmentNameText(int32_t government);
// "$Economy_" + name + ";" and "$Government_" + name + ";".
oStringA EconomyLocKey(int32_t economy);
oStringA GovernmentLocKey(int32_t government);
// Code by case-insensitive name; the null string is looked up as "".
// EconomyType_Count (22) and GovernmentType_Count (15) when not found.
int32_t EconomyFromName(const oStringA& name);
int32_t GovernmentFromName(const oStringA& name);
