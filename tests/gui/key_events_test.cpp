// Key values become custom events by the module that owns the keypad, delivered
// through the application-wide filters, the newest first.
#include "customevent.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Keys whose event is the same everywhere, as pairs (key, event).
const std::map<int, int> fixedEvents = {
    {1, 257},  {2, 258},  {4, 260},  {5, 261},  {6, 262},  {7, 263},  {8, 264},  {9, 265},  {10, 272}, {11, 273},
    {12, 274}, {13, 275}, {14, 276}, {15, 277}, {16, 278}, {17, 279}, {18, 280}, {19, 281}, {20, 288}, {21, 289},
    {22, 290}, {23, 291}, {24, 292}, {25, 293}, {26, 294}, {27, 295}, {28, 296}, {29, 297}, {30, 304}, {31, 305},
    {32, 306}, {33, 307}, {34, 308}, {35, 309}, {36, 310}, {37, 311}, {38, 356}, {39, 312}, {40, 357}, {41, 313},
    {42, 320}, {43, 321}, {44, 322}, {45, 323}, {47, 325}, {48, 326}, {49, 327}, {54, 338}, {55, 339}, {56, 340},
    {57, 341}, {59, 343}, {60, 344}, {61, 342}, {62, 352}, {63, 353}, {64, 354}, {65, 355},
};

// A key whose event depends on the module: one value for "realtime", one for "message", and page
// for every other name tried.
struct ModuleCase {
    int key;
    int realtime, message, page;
};

// Key 3, for example, gives 259 in the live view module and 517 in the others. Keys 46 and 58
// differ in "realtime" (324 and 345) but share 530 and 516 elsewhere.
const ModuleCase moduleEvents[] = {
    {3, 259, 517, 517},  {46, 324, 530, 516}, {50, 336, 514, 514}, {51, 337, 515, 515},
    {52, 328, 528, 512}, {53, 329, 529, 513}, {58, 345, 530, 516},
};

} // namespace

TEST(KeyEvents, EveryKeyValueHasItsEventInEveryModule)
{
    for (const char *module : {"realtime", "message", "main", "device", "netinfo", ""}) {
        for (const auto &entry : fixedEvents)
            EXPECT_EQ(keyEventType(entry.first, QString::fromLatin1(module)), entry.second)
                << "key " << entry.first << " in '" << module << "'";
    }
    for (const ModuleCase &c : moduleEvents) {
        EXPECT_EQ(keyEventType(c.key, QStringLiteral("realtime")), c.realtime) << c.key;
        EXPECT_EQ(keyEventType(c.key, QStringLiteral("message")), c.message) << c.key;
        // The empty name and the capitalised "Realtime" belong to the page group, which pins down
        // that module names are matched with case and that an unknown one falls back to the page
        // value.
        for (const char *page : {"main", "device", "autosearch", "manual", "systemset", "netinfo", "", "Realtime"})
            EXPECT_EQ(keyEventType(c.key, QString::fromLatin1(page)), c.page) << c.key << " in '" << page << "'";
    }
    // 58 fixed keys and 7 module keys. If a key is added to the program, it needs a row in one of
    // the two tables and a new total here.
    EXPECT_EQ(fixedEvents.size() + std::size(moduleEvents), size_t(65));
    // Zero stands for "no event", for values just outside 1 to 65 as well as far outside.
    for (int outside : {0, 66, -1, 1000})
        EXPECT_EQ(keyEventType(outside, QStringLiteral("realtime")), 0) << outside;
}

TEST(KeyEvents, DispatchedSynchronouslyThroughTheNewestFilterFirst)
{
    customEvent dispatcher;
    EventRecorder older;
    // Created after the other recorder, so its filter is installed later and is asked first.
    EventRecorder newer(true); // consumes
    // The module name is static and outlives a test, so each test that depends on it sets it
    // before sending keys.
    customEvent::moudle = QStringLiteral("message");
    dispatcher.getKey(52);
    // No event loop has run since the call, so a posted event would still be missing here.
    EXPECT_EQ(newer.types, std::vector<int>{528}) << "delivered before getKey returned";
    EXPECT_TRUE(older.types.empty()) << "a consumed event goes no further";

    // A null name acts like any other page: key 46 gives 516. Keys 0 and 66 add nothing to the
    // record.
    customEvent::moudle = QString();
    for (int key : {0, 66})
        dispatcher.getKey(key);
    dispatcher.getKey(46);
    EXPECT_EQ(newer.types, (std::vector<int>{528, 516}));
}

TEST(KeyEvents, LanguageEventsReachEveryFilter)
{
    customEvent dispatcher;
    EventRecorder first;
    EventRecorder second;
    // Languages 0, 1 and 2 map to 592, 593 and 594; 3 and -1 leave no event in the record. Neither
    // recorder consumes, so both lists must be equal.
    for (int language : {0, 1, 2, 3, -1})
        dispatcher.reTranslateAllUi(language);
    EXPECT_EQ(first.types, (std::vector<int>{592, 593, 594}));
    EXPECT_EQ(second.types, first.types);
    EXPECT_EQ(dispatcher.objectName(), QStringLiteral("customEvent"));
    EXPECT_EQ(dispatcher.size(), QSize(400, 300));
}
