#pragma once
// The launcher's first start for a user who has no installation yet: instead of a menu whose
// every program fails for want of its data, the default installation is made (as
// "lumeractl init" makes it) and the user is told where.
class QWidget;

namespace lumera {

// Creates the default installation when no alias is configured, and says so in an information
// box (or why not in an error box). True when it created or adopted one.
bool CreateInstallationOnFirstStart(QWidget* Parent);

}  // namespace lumera
