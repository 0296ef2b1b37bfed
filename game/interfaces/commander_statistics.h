// ICommanderStatistics: the commander's data from the server as the HUD's
// status page reads them: the statistics groups (each a title with lines of
// label and value tokens), their age, and the renewal: a wish for a renewal
// is kept until the next poll, and a poll sends the request when the
// commander is ready and has an id and the data are older than 600 s or a
// renewal was wished for (the age is absent while the request runs). Also
// the rebuy cost of the commander's current ship. The commander
// subsystem's CharacterComponent implements it on the commander object.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

// One line of a statistics group: its label and value tokens.
struct StatLine {
  oStringA label;
  oStringA value;
};

struct StatGroup {
  oStringA title;
  std::vector<StatLine> lines;
};

class ICommanderStatistics {
 public:
  static constexpr const char* kInterfaceName = "ICommanderStatistics";
  virtual void AskForRenewal() = 0;
  virtual void PollRenewal() = 0;
  // The age is known: 0 <= age < the largest float.
  virtual bool HasData() const = 0;
  virtual float GetDataAge() const = 0;
  virtual const std::vector<StatGroup>& GetStatisticsGroups() const = 0;
  // 0 when the commander has no current ship (or no cost is known).
  virtual uint64_t GetRebuyCost() const { return 0; }

 protected:
  ~ICommanderStatistics() = default;
};
