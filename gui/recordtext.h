// Text in and out of the fixed-size character fields of the wire records: in the
// local 8-bit encoding, cut to the field and always terminated.
#pragma once

#include "safe_strncpy.h"

#include <QString>
#include <cstring>

template <uint32_t N> void copyRecordText(char (&field)[N], const QString &text)
{
    safeCopyField(field, text.toLocal8Bit().constData());
}

// Up to the first zero byte, never past the field.
template <size_t N> QString recordText(const char (&field)[N])
{
    return QString::fromLocal8Bit(field, int(strnlen(field, N)));
}
