#include "form_entry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

FormEntries &formEntries()
{
    static FormEntries entries;
    return entries;
}

const FormEntry *findFormEntry(const std::string &name)
{
    for (const FormEntry &entry : formEntries())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

void freeFormEntries(FormEntries &entries)
{
    // The files go first, since clear() drops their paths.
    for (const FormEntry &entry : entries)
        if (!entry.tempFile.empty())
            ::unlink(entry.tempFile.c_str());
    entries.clear();
}

void freeFormEntries()
{
    freeFormEntries(formEntries());
}

FieldResult copyFieldText(const std::string &text, char *buffer, size_t size)
{
    if (size == 0)
        return text.empty() ? FIELD_EMPTY : FIELD_TRUNCATED;
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    if (length < text.size())
        return FIELD_TRUNCATED;
    return length == 0 ? FIELD_EMPTY : FIELD_OK;
}

bool equalsIgnoreCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative char values other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
