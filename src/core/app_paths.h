#pragma once

#include <QString>

namespace AppPaths {

// The program's own data folder, ~/.local/share/Quorumdesk (the web sign-in profile, the comment
// log and its screenshots). Not created here.
QString dataFolder();

} // namespace AppPaths
