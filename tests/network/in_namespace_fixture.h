// The test's thread inside a network namespace of its own, under a device root; the
// module's threads that it starts stay there with it.
#pragma once

#include "net_namespace.h"
#include "network.h"
#include "test_deadline.h"
#include "test_root.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

class InNamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!net.ready())
            GTEST_SKIP() << "needs root and \"ip netns\" to make a network namespace of its own";
        ASSERT_TRUE(net.enter());
    }
    void TearDown() override
    {
        // The module's detached threads end on their own; the objects stay reachable.
        for (Network *network : networks())
            network->stop();
        net.leave();
    }

    // A module that lives as long as the test process, as it does in the service.
    Network *startNetwork(NetworkInfo *info)
    {
        Network *network = new Network(info);
        networks().push_back(network);
        EXPECT_EQ(network->run(), 0);
        return network;
    }

    // The events the module posts within the time, at most `wanted` of them.
    static std::vector<int> events(Network *network, size_t wanted, int timeoutMs)
    {
        std::vector<int> seen;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
        while (seen.size() < wanted && std::chrono::steady_clock::now() < deadline) {
            if (NetworkMsg *msg = network->takeNetworkEvent()) {
                seen.push_back(msg->type);
                std::free(msg);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return seen;
    }

    // Never destroyed: the modules' threads may outlive any test.
    static std::vector<Network *> &networks()
    {
        static std::vector<Network *> *all = new std::vector<Network *>;
        return *all;
    }

    NetNamespace net;
    TestRoot root;
};
