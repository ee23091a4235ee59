#include "platform/qt/AppIcon.h"

// The resources live in a static library: registering them by hand keeps
// the linker from dropping them.
static void RegisterIconResources() {
    Q_INIT_RESOURCE(pavlune);
}

QIcon PavluneIcon() {
    static const bool registered = (RegisterIconResources(), true);
    (void)registered;
    QIcon icon;
    for (int size : {256, 128, 48, 40})
        icon.addFile(QStringLiteral(":/icons/%1x%1/pavlune.png").arg(size), QSize(size, size));
    return icon;
}
