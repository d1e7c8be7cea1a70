// The handlers of a stop, in this process: SIGTERM only sets the flag however often it comes,
// SIGINT gives way to its default after one, an ignored signal stays ignored, and reset_state
// clears the flag. The dispositions of the test process are put back afterwards.
#include <signal.h>

#include "run/run.h"
#include "tests/support/support.h"

namespace {

class Interrupts : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        sigaction(SIGINT, nullptr, &saved_int);
        sigaction(SIGTERM, nullptr, &saved_term);
    }
    void TearDown() override {
        sigaction(SIGINT, &saved_int, nullptr);
        sigaction(SIGTERM, &saved_term, nullptr);
        reset_state();
    }

    static bool handled_by_default(int sig) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        return now.sa_handler == SIG_DFL;
    }

private:
    struct sigaction saved_int {
    }, saved_term{};
};

TEST_F(Interrupts, SetTheFlagOnlyAndLeaveAnIgnoredSignalIgnored) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    catch_interrupts();
    EXPECT_FALSE(interrupt_requested());
    raise(SIGTERM);
    raise(SIGTERM);
    EXPECT_TRUE(interrupt_requested());
    EXPECT_FALSE(handled_by_default(SIGTERM));
    reset_state();
    EXPECT_FALSE(interrupt_requested());
    raise(SIGINT);
    EXPECT_TRUE(interrupt_requested());
    EXPECT_TRUE(handled_by_default(SIGINT));  // a second one ends the process

    reset_state();
    signal(SIGINT, SIG_IGN);
    catch_interrupts();
    raise(SIGINT);
    EXPECT_FALSE(interrupt_requested());
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace
