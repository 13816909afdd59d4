// The pauses and limits both database clients (libcurl's and the
// browser's) take from DbPacing.
#include "platform/remote/db_pacing.h"

#include <gtest/gtest.h>

namespace {

TEST(DbPacing, PausesDoubleUpToTheLongestLessAQuarterAtMost) {
    ll::DbPacing p(1, 8, 7);
    const double full[] = {1, 2, 4, 8, 8, 8};
    for (int i = 0; i < 6; ++i) {
        double d = p.backoff(i + 1);
        EXPECT_LE(d, full[i]) << i;
        EXPECT_GE(d, 0.75 * full[i]) << i;
    }
    EXPECT_LE(p.backoff(1000), 8.0);
}

TEST(DbPacing, ARevocationSoonAfterAnotherWaitsTheGrowingPauseAndAQuietSpellStartsAfresh) {
    ll::DbPacing p(1, 8, 7);
    EXPECT_EQ(p.revoked(100), 0) << "the first is renewed at once";
    double second = p.revoked(100.1), third = p.revoked(101.5);
    EXPECT_GE(second, 0.75);
    EXPECT_LE(second, 1.0);
    EXPECT_GE(third, 1.5);
    EXPECT_LE(third, 2.0);
    EXPECT_EQ(p.revoked(101.5 + 17), 0) << "twice the longest pause later";
}

TEST(DbPacing, OneNewSignUpARunUnlessTheAccountIsGone) {
    ll::DbPacing p(1, 8, 7);
    auto first = p.signUpAgain("INVALID_REFRESH_TOKEN");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 0);
    EXPECT_FALSE(p.signUpAgain("INVALID_REFRESH_TOKEN"));
    EXPECT_FALSE(p.signUpAgain("TOKEN_EXPIRED"));
    // An account the service disabled or forgot: signed up again, after a pause.
    auto gone = p.signUpAgain("USER_NOT_FOUND");
    ASSERT_TRUE(gone);
    EXPECT_GE(*gone, 0.75);
    auto again = p.signUpAgain("USER_DISABLED");
    ASSERT_TRUE(again);
    EXPECT_GE(*again, 1.5);
}

TEST(DbPacing, APermissionRefusalIsToldFromARefusedToken) {
    EXPECT_TRUE(ll::isPermissionRefusal("Permission denied"));
    EXPECT_TRUE(ll::isPermissionRefusal("PERMISSION_DENIED"));
    EXPECT_FALSE(ll::isPermissionRefusal("Auth token is expired"));
    EXPECT_FALSE(ll::isPermissionRefusal(""));
}

}  // namespace
