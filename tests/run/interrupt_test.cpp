// The handlers of a stop, in this process: SIGTERM and SIGHUP only set the flag however often
// they come, SIGINT gives way to its default after one, an ignored signal stays ignored (a hang-up
// under nohup), and reset_state clears the flag. The dispositions of the test process are put
// back afterwards.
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
        sigaction(SIGHUP, nullptr, &saved_hup);
    }
    void TearDown() override {
        sigaction(SIGINT, &saved_int, nullptr);
        sigaction(SIGTERM, &saved_term, nullptr);
        sigaction(SIGHUP, &saved_hup, nullptr);
        reset_state();
    }

    static bool handled_by_default(int sig) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        return now.sa_handler == SIG_DFL;
    }

private:
    struct sigaction saved_int {
    }, saved_term{}, saved_hup{};
};

TEST_F(Interrupts, SetTheFlagOnlyAndLeaveAnIgnoredSignalIgnored) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    catch_interrupts();
    EXPECT_FALSE(interrupt_requested());
    for (const int sig : {SIGTERM, SIGHUP}) {
        raise(sig);
        raise(sig);
        EXPECT_TRUE(interrupt_requested());
        EXPECT_FALSE(handled_by_default(sig));
        reset_state();
    }
    EXPECT_FALSE(interrupt_requested());
    raise(SIGINT);
    EXPECT_TRUE(interrupt_requested());
    EXPECT_TRUE(handled_by_default(SIGINT));  // a second one ends the process

    reset_state();
    for (const int sig : {SIGINT, SIGHUP}) {
        signal(sig, SIG_IGN);
        catch_interrupts();
        raise(sig);
        EXPECT_FALSE(interrupt_requested());
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
}

}  // namespace
