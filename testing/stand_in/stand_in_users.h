#pragma once

#include <QString>

namespace testing {

class FakeUsersService;

// The stand-in's user administration: the demo account (same user id and
// password, role "admin"), an operator, a viewer, an inactive user and one
// without roles, a few recorded changes, and a matrix of three roles by six
// permissions.
void seedStandInUsers(FakeUsersService &users, const QString &demoUserId, const QString &demoEmail,
                      const QString &demoPassword);

} // namespace testing
