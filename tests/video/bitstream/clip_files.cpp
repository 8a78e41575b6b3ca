/*
 * Loads the clips and the values recorded for them from the directory named by
 * BITSTREAM_FIXTURE_DIR. A clip goes through readClip into one byte vector, which splitAnnexB cuts
 * into units. loadExpected turns a text file into units and their fields, numbering list entries
 * as it reads and marking repeated fields in a second pass. A missing clip or value file throws,
 * while a missing size file yields 0 by 0.
 */
#include "clip_files.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

static std::string fixturePath(const std::string& file) { return std::string(BITSTREAM_FIXTURE_DIR) + "/" + file; }

Bytes readClip(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A unit runs from behind one start code to the next: 00 00 00 01 67 00 00 01 68 gives {67} and
// {68}. Bytes before the first start code are dropped, and two start codes in a row give an empty
// unit.
std::vector<Bytes> splitAnnexB(const Bytes& s) {
  std::vector<Bytes> units;
  size_t i = 0;
  size_t start = std::string::npos;
  // Written as i + 2 so that streams under two bytes do not wrap the unsigned size.
  while (i + 2 < s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (start != std::string::npos) {
        size_t end = i;
        while (end > start && s[end - 1] == 0) end--;  // zero_byte of a four-byte start code
        units.emplace_back(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(end));
      }
      i += 3;
      start = i;
      continue;
    }
    i++;
  }
  // The last unit keeps its trailing zeros.
  if (start != std::string::npos) units.emplace_back(s.begin() + static_cast<long>(start), s.end());
  return units;
}

// "a[1][2]" gives name a, i 1, j 2; stoi stops at the closing bracket.
static void splitIndexes(ExpectedField* f, const std::string& full) {
  size_t bracket = full.find('[');
  f->name = full.substr(0, bracket);
  if (bracket == std::string::npos) return;
  f->i = std::stoi(full.substr(bracket + 1));
  size_t second = full.find('[', bracket + 1);
  if (second != std::string::npos) f->j = std::stoi(full.substr(second + 1));
}

std::vector<ExpectedUnit> loadExpected(const std::string& name) {
  std::ifstream in(fixturePath(name));
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::vector<ExpectedUnit> units;
  std::string line;
  int sei = -1, modification = -1, mmco = -1, rps = -1;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "nal") {
      units.emplace_back();
      words >> units.back().index >> units.back().nal_unit_type;
      sei = modification = mmco = rps = -1;
      continue;
    }
    if (units.empty() || key.empty()) continue;
    ExpectedField f;
    splitIndexes(&f, key);
    words >> f.value;
    // Counters rise before they are copied, so the element that opens an entry already carries its
    // index, from 0.
    if (f.name == "payloadType") sei++;
    if (f.name == "modification_of_pic_nums_idc") modification++;
    if (f.name == "memory_management_control_operation") mmco++;
    if (f.name == "num_negative_pics" || f.name == "inter_ref_pic_set_prediction_flag") rps++;
    f.sei = sei;
    f.modification = modification;
    f.mmco = mmco;
    f.rps = rps;
    units.back().fields.push_back(f);
  }
  for (ExpectedUnit& u : units) {
    // Later positions overwrite earlier ones: with the same key at 3 and 7, only 7 gets last =
    // true.
    std::map<std::string, size_t> lastOf;
    for (size_t k = 0; k < u.fields.size(); k++) {
      const ExpectedField& f = u.fields[k];
      lastOf[f.name + "/" + std::to_string(f.i) + "/" + std::to_string(f.j)] = k;
    }
    for (size_t k = 0; k < u.fields.size(); k++) {
      const ExpectedField& f = u.fields[k];
      u.fields[k].last = lastOf[f.name + "/" + std::to_string(f.i) + "/" + std::to_string(f.j)] == k;
    }
  }
  return units;
}

std::pair<int, int> loadPictureSize(const std::string& name) {
  std::ifstream in(fixturePath(name));
  int w = 0, h = 0;
  char x = 0;
  in >> w >> x >> h;
  return {w, h};
}
