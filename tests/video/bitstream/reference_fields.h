#pragma once
// What the reference tests of both codecs share: a table from the reference's
// element names to the parser's fields, the comparison of one unit by it, the
// SEI fields, and the run over one clip.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "clip_files.h"

using Value = std::optional<int64_t>;

template <typename Stream>
using Getter = std::function<Value(const Stream&, const ExpectedField&)>;
template <typename Stream>
using FieldTable = std::map<std::string, Getter<Stream>>;

template <typename T, size_t N>
Value at(const T (&array)[N], int i) {
  if (i < 0 || static_cast<size_t>(i) >= N) return std::nullopt;
  return array[i];
}
template <typename T, size_t N, size_t M>
Value at(const T (&array)[N][M], int i, int j) {
  if (i < 0 || static_cast<size_t>(i) >= N || j < 0 || static_cast<size_t>(j) >= M) return std::nullopt;
  return array[i][j];
}
template <typename T>
Value at(const std::vector<T>& list, int i) {
  if (i < 0 || static_cast<size_t>(i) >= list.size()) return std::nullopt;
  return list[static_cast<size_t>(i)];
}
template <typename T>
const T* entry(const std::vector<T>& list, int k) {
  return k >= 0 && static_cast<size_t>(k) < list.size() ? &list[static_cast<size_t>(k)] : nullptr;
}

// Compares the fields the reference read from one unit with the parser's, by
// the two tables (the NAL header's and the unit kind's). A field that the record
// holds once but the reference prints several times (an HRD block, a sub-layer's
// values) is compared at its last occurrence; fields of list entries at each.
template <typename Stream>
void compareUnit(const Stream& h, const ExpectedUnit& want, const FieldTable<Stream>& header,
                 const FieldTable<Stream>* table, size_t* compared, std::set<std::string>* unmatched) {
  for (const ExpectedField& f : want.fields) {
    const Getter<Stream>* getter = nullptr;
    if (auto it = header.find(f.name); it != header.end()) getter = &it->second;
    if (table) {
      if (auto it = table->find(f.name); it != table->end()) getter = &it->second;
    }
    if (!getter) {
      unmatched->insert(f.name);
      continue;
    }
    if (!f.last && f.modification < 0 && f.mmco < 0 && f.sei < 0 && f.rps < 0) continue;
    Value got = (*getter)(h, f);
    ASSERT_TRUE(got.has_value()) << f.name << "[" << f.i << "][" << f.j << "] has no place in the record";
    EXPECT_EQ(*got, f.value) << f.name << "[" << f.i << "][" << f.j << "]";
    (*compared)++;
  }
}

// The SEI messages of the unit read last: the message the reference began last,
// and the bytes of a user data payload (the UUID, then what follows it).
template <typename Stream>
using SeiOf = std::remove_pointer_t<std::remove_pointer_t<decltype(Stream::sei_list)>>;

template <typename Stream>
const SeiOf<Stream>* seiMessage(const Stream& h, int k) {
  return k >= 0 && k < h.sei_count ? h.sei_list[k] : nullptr;
}
template <typename Stream>
Value seiByte(const Stream& h, const ExpectedField& f, int offset) {
  const SeiOf<Stream>* s = seiMessage(h, f.sei);
  if (!s || !s->data || f.i < 0 || offset + f.i >= s->payloadSize) return std::nullopt;
  return s->data[offset + f.i];
}
template <typename Stream>
FieldTable<Stream> seiFields() {
  return {
      {"payloadType", [](const Stream& h, const ExpectedField& f) -> Value {
         const SeiOf<Stream>* s = seiMessage(h, f.sei);
         return s ? Value(s->payloadType) : std::nullopt;
       }},
      {"payloadSize", [](const Stream& h, const ExpectedField& f) -> Value {
         const SeiOf<Stream>* s = seiMessage(h, f.sei);
         return s ? Value(s->payloadSize) : std::nullopt;
       }},
      {"uuid_iso_iec_11578", [](const Stream& h, const ExpectedField& f) { return seiByte(h, f, 0); }},
      {"user_data_payload_byte", [](const Stream& h, const ExpectedField& f) { return seiByte(h, f, 16); }},
  };
}

// A clip and how many fields at least must be compared in it. Element names the
// reference reads that the parser keeps no field for (the payloads of SEI
// messages other than user data) are allowed to be unmatched.
struct ReferenceClip {
  const char* name;
  size_t minCompared;
};
inline std::string referenceClipName(const ::testing::TestParamInfo<ReferenceClip>& clip) {
  return clip.param.name;
}

// A codec's reader and tables, as the run over a clip needs them.
template <typename Stream>
struct ReferenceCodec {
  const char* extension;  // of the clip file
  int sps_nal_unit_type;  // the unit after which the picture size is checked
  Stream* (*create)();
  void (*destroy)(Stream*);
  int (*read)(Stream*, const uint8_t*, int);
  const FieldTable<Stream>* header;
  const FieldTable<Stream>* (*fieldsOf)(int nal_unit_type);
};

// Every unit of the clip read whole, by one stream, with the fields the reference
// read from it; the picture size after each SPS.
template <typename Stream>
void compareClip(const ReferenceCodec<Stream>& codec, const ReferenceClip& clip) {
  const std::string name = clip.name;
  std::vector<Bytes> units = splitAnnexB(readClip(name + codec.extension));
  std::vector<ExpectedUnit> expected = loadExpected(name + ".expected");
  auto [width, height] = loadPictureSize(name + ".size");
  ASSERT_EQ(units.size(), expected.size());
  std::unique_ptr<Stream, void (*)(Stream*)> h(codec.create(), codec.destroy);
  ASSERT_NE(h, nullptr);
  size_t compared = 0;
  std::set<std::string> unmatched;
  for (size_t u = 0; u < units.size(); u++) {
    const Bytes& nal = units[u];
    const ExpectedUnit& want = expected[u];
    SCOPED_TRACE(name + " unit " + std::to_string(u) + " type " + std::to_string(want.nal_unit_type));
    int result = codec.read(h.get(), nal.data(), static_cast<int>(nal.size()));
    ASSERT_EQ(h->nal->nal_unit_type, want.nal_unit_type);
    EXPECT_EQ(result, static_cast<int>(nal.size()));
    compareUnit(*h, want, *codec.header, codec.fieldsOf(want.nal_unit_type), &compared, &unmatched);
    if (want.nal_unit_type == codec.sps_nal_unit_type) {
      EXPECT_EQ(h->info->width, width);
      EXPECT_EQ(h->info->height, height);
    }
  }
  EXPECT_GE(compared, clip.minCompared);
  for (const std::string& n : unmatched)
    ::testing::Test::RecordProperty("unmatched_" + n, "reference element without a field");
}
