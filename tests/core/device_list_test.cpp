/*
 * Checks how MainThread steps through a saved-camera list and turns it into an array, using lists
 * built by hand instead of a database. Because the list runs from the highest id down, the
 * previous camera is the following node and the next camera is the preceding one.
 */
#include "main_thread.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A device list as the database builds it: from the highest ID to the lowest.
class List {
public:
    explicit List(std::vector<int> ids)
    {
        mHead = createDevList();
        DevListNode *last = mHead;
        for (int id : ids) {
            // calloc leaves next null, which ends the chain after the last node.
            DevListNode *node = static_cast<DevListNode *>(std::calloc(1, sizeof(DevListNode)));
            node->device.id = id;
            std::snprintf(node->device.ip, sizeof node->device.ip, "10.0.0.%d", id);
            node->prev = last;
            last->next = node;
            last = node;
        }
    }
    ~List() { destroyDevList(mHead); }
    const DevListNode *head() const { return mHead; }

private:
    DevListNode *mHead;
};

} // namespace

TEST(DeviceList, PreviousAndNext)
{
    struct Case {
        std::vector<int> ids;
        int current;
        // Result 1 means a step was made, 0 that the camera is already at that end and is returned
        // itself, -2 that the id is unknown. In the list 5, 2, 1 the previous of 2 is 1 and the
        // next is 5.
        int previousResult, previousId, nextResult, nextId;
    } cases[] = {
        {{5, 2, 1}, 2, 1, 1, 1, 5},
        {{5, 2, 1}, 1, 0, 1, 1, 2},  // lowest: no further previous
        {{5, 2, 1}, 5, 1, 2, 0, 5},  // highest: no further next
        {{5, 2, 1}, 9, -2, 1, -2, 5}, // unknown: lowest for previous, highest for next
        {{7}, 7, 0, 7, 0, 7},
    };
    for (const Case &c : cases) {
        List list(c.ids);
        SavedDevice out;
        std::memset(&out, 0, sizeof out);
        EXPECT_EQ(MainThread::getPreviousDev(c.current, list.head(), &out), c.previousResult) << c.current;
        EXPECT_EQ(out.id, c.previousId) << c.current;
        EXPECT_EQ(MainThread::getNextDev(c.current, list.head(), &out), c.nextResult) << c.current;
        EXPECT_EQ(out.id, c.nextId) << c.current;
    }
    List empty({});
    SavedDevice out;
    // With no camera to give, a list with only its head counts the same as a null list.
    EXPECT_EQ(MainThread::getPreviousDev(1, empty.head(), &out), -1);
    EXPECT_EQ(MainThread::getNextDev(1, nullptr, &out), -1);
}

TEST(DeviceList, ArrayInListOrderWithTypeZero)
{
    List list({5, 2});
    ASSERT_EQ(MainThread::getDevListCount(list.head()), 2);
    GuiDevice *array = MainThread::changeDevListToArray(list.head());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0].id, 5);
    EXPECT_STREQ(array[0].ip, "10.0.0.5");
    EXPECT_EQ(array[1].id, 2);
    EXPECT_EQ(array[1].type, 0);
    std::free(array);
    List empty({});
    EXPECT_EQ(MainThread::changeDevListToArray(empty.head()), nullptr);
    EXPECT_EQ(MainThread::changeDevListToArray(nullptr), nullptr);
}
