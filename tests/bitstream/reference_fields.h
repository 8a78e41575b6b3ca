#pragma once
// What the reference tests of both codecs share: a table from the reference's
// element names to the parser's fields, and the comparison of one unit by it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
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
