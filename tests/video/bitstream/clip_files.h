#pragma once
// Test clips and their expected values (made by make_fixtures.sh).
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes readClip(const std::string& name);
// NAL units of an Annex B byte stream, start codes removed.
std::vector<Bytes> splitAnnexB(const Bytes& stream);

// One syntax element as the reference read it. i and j are its array indexes
// (-1 when it has none); entry counts the list entries the reference has begun
// in this unit (SEI messages, reference list modifications, memory management
// operations, reference picture sets), so a field of a list entry can be found in the parser's list.
struct ExpectedField {
  std::string name;  // without indexes
  int i = -1;
  int j = -1;
  int sei = -1;
  int modification = -1;
  int mmco = -1;
  int rps = -1;  // H.265 short-term reference picture sets begun
  int64_t value = 0;
  bool last = true;  // the unit's last field of this name and indexes
};

struct ExpectedUnit {
  int index = 0;
  int nal_unit_type = 0;
  std::vector<ExpectedField> fields;
};

std::vector<ExpectedUnit> loadExpected(const std::string& name);
// "<width>x<height>" of the clip as ffprobe gives it.
std::pair<int, int> loadPictureSize(const std::string& name);
