// The screens of Qt's offscreen platform, set by a test for as long as it
// runs: their places and sizes (the first one is the primary screen), put
// back as they were when the object goes, however the test ends.
#pragma once

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

#include <qpa/qplatformnativeinterface.h>

class ScopedOffscreenScreens {
public:
    explicit ScopedOffscreenScreens(const QList<QRect>& screens)
    {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        if (!native) return;
        m_get = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
        m_set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
        if (!m_get || !m_set) return;
        m_old = m_get(native);
        // The first screen keeps the name of the one there is, so that it
        // stays the primary screen and only its place and size change.
        const QString first = m_old[QLatin1String("screens")].toArray().at(0)[QLatin1String("name")].toString();
        QJsonArray list;
        for (int i = 0; i < screens.size(); ++i) {
            const QRect& r = screens[i];
            list.append(QJsonObject{{"name", i == 0 ? first : QStringLiteral("screen%1").arg(i)},
                                    {"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()},
                                    {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1.0}});
        }
        QJsonObject config = m_old;
        config[QLatin1String("screens")] = list;
        m_set(config, native);
        m_changed = true;
    }
    ScopedOffscreenScreens(const ScopedOffscreenScreens&) = delete;
    ScopedOffscreenScreens& operator=(const ScopedOffscreenScreens&) = delete;
    ~ScopedOffscreenScreens()
    {
        if (m_changed) m_set(m_old, QGuiApplication::platformNativeInterface());
    }

    // Whether the screens are the test's (false on any other platform).
    bool Changed() const { return m_changed; }

private:
    using Get = QJsonObject (*)(QPlatformNativeInterface*);
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    Get m_get = nullptr;
    Set m_set = nullptr;
    QJsonObject m_old;
    bool m_changed = false;
};
