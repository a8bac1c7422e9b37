#include "accessible_interfaces.h"

#include "main_window.h"
#include "media_player.h"
#include "media_player_accessible.h"
#include "string_grid.h"
#include "string_grid_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface *CreateInterface(const QString &className, QObject *object)
{
    // Qt asks once per class of the object's hierarchy, most derived first.
    if (className == QLatin1String(MediaPlayer::staticMetaObject.className()))
        return new MediaPlayerAccessible(static_cast<MediaPlayer *>(object));
    if (className == QLatin1String(StringGrid::staticMetaObject.className()))
        return new StringGridAccessible(static_cast<StringGrid *>(object));
    // A plain top-level QWidget would be a mere pane; this one is the program's frame window.
    if (className == QLatin1String(TForm1::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<TForm1 *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(CreateInterface);
        return true;
    }();
    (void)installed;
}
