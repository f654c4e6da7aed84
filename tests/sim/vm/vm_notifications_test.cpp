// Changing a notification of the lot in place.

#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace {

// Calls World::updateNotification without a virtual machine: its last argument chooses between
// appending and replacing the text, and an update that finds its id raises the change count, which
// the entry takes as its change number.
TEST(Notifications, UpdateReplacesOrAppendsAndCountsTheChange) {
    ts2::sim::World w;
    ts2::sim::Notification n;
    n.id = 4;
    n.text = "Hello";
    w.notifications = {n};
    w.notificationChanges = 10;
    EXPECT_TRUE(w.updateNotification(4, " there", 3, 0x1234, 7, true));
    EXPECT_EQ(w.notifications[0].text, "Hello there");
    EXPECT_EQ(w.notifications[0].subjectNeighbor, 3);
    EXPECT_EQ(w.notifications[0].subjectGuid, 0x1234u);
    EXPECT_EQ(w.notifications[0].objectId, 7);
    EXPECT_EQ(w.notificationChanges, 11u);
    EXPECT_EQ(w.notifications[0].changeNumber, 11u);
    EXPECT_TRUE(w.updateNotification(4, "Bye", 0, 0, 0, false));
    EXPECT_EQ(w.notifications[0].text, "Bye");
    // An unknown id changes nothing: the count stays at the 12 reached by two successful updates
    // from 10.
    EXPECT_FALSE(w.updateNotification(5, "Lost", 0, 0, 0, false));
    EXPECT_EQ(w.notificationChanges, 12u);
}

} // namespace
