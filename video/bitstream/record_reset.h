#pragma once
// Zero-fills a parser record where it stands. The records hold tables of some
// kilobytes: assigning a zeroed temporary would write them twice.
#include <new>

template <typename Record>
void reset_record(Record* record) {
  record->~Record();
  new (record) Record{};
}
