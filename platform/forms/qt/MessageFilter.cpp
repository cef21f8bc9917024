/*
 * Turns Qt key, mouse and activation events into old-style window messages and offers each one to
 * a single installed handler, whose answer decides whether Qt still delivers the event. An event
 * filter on the application object hands what it sees to TranslateEvent, which picks a translator
 * by event type; a false result lets the event through. Qt offers an ignored input event to the
 * parent widgets in turn, so the last translated key and mouse events are kept in file-level
 * state, and one user action gives one message.
 */
#include "platform/forms/MessageFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace platform {

// The translation alone: false when the event has no old message or is the second delivery
// of one already translated.
bool TranslateEvent(QObject* receiver, QEvent* event, Message& msg);

namespace {

class FilterObject : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

MessageHandler installedHandler;
FilterObject* filterObject = nullptr;

// The last input event translated, to recognise its second delivery: the same key event
// passed on to a parent, or a copy of a mouse event passed on to a parent.
struct LastKey {
    // Compared only, never dereferenced: the event may be gone by the next call, and a new one may
    // reuse its address, hence the other fields.
    const QEvent* Event = nullptr;
    QEvent::Type Type = QEvent::None;
    int Key = 0;
    quint64 Timestamp = 0;
    QPointer<QWidget> Receiver;
} lastKey;
struct LastMouse {
    QEvent::Type Type = QEvent::None;
    quint64 Timestamp = 0;
    QPointF Global;
    QPointer<QWidget> Receiver;
} lastMouse;
// Set by the first report of a deactivation and cleared when the application becomes active again.
bool applicationDeactivated = false;

constexpr char kActivatedOnce[] = "orlixssActivatedOnce";

// Left button held with Shift gives 0x0001 | 0x0004 = 0x0005. On a release Qt's buttons() no
// longer holds the released button, so its bit is clear.
std::uint16_t KeyStateFlags(const QInputEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    std::uint16_t flags = 0;
    if (const auto* mouse = dynamic_cast<const QMouseEvent*>(&event)) {
        const Qt::MouseButtons buttons = mouse->buttons();
        flags |= (buttons & Qt::LeftButton) ? 0x0001 : 0;
        flags |= (buttons & Qt::RightButton) ? 0x0002 : 0;
        flags |= (buttons & Qt::MiddleButton) ? 0x0010 : 0;
    }
    flags |= (modifiers & Qt::ShiftModifier) ? 0x0004 : 0;
    flags |= (modifiers & Qt::ControlModifier) ? 0x0008 : 0;
    return flags;
}

MessagePoint PointOf(const QPointF& point) {
    return {static_cast<std::int16_t>(qRound(point.x())),
            static_cast<std::int16_t>(qRound(point.y()))};
}

// A parent gets a copy, so there is no event address to compare: type, time and global position
// stand for identity. The local position would not do, since it differs from widget to widget.
bool IsPassedOn(QObject* receiver, const QMouseEvent& event) {
    auto* widget = static_cast<QWidget*>(receiver);
    return lastMouse.Type == event.type() && lastMouse.Timestamp == event.timestamp() &&
           lastMouse.Global == event.globalPosition() && lastMouse.Receiver != nullptr &&
           lastMouse.Receiver != widget && widget->isAncestorOf(lastMouse.Receiver);
}

// Relies on the down, up and double-click codes of a button being consecutive: a right release
// gives WM_RBUTTONDOWN + 1. Zero means there is no message to send.
std::uint16_t ButtonCode(QEvent::Type type, Qt::MouseButton button) {
    int column = 0;
    switch (type) {
    case QEvent::MouseButtonPress:
        column = 0;
        break;
    case QEvent::MouseButtonRelease:
        column = 1;
        break;
    case QEvent::MouseButtonDblClick:
        column = 2;
        break;
    default:
        return 0;
    }
    switch (button) {
    case Qt::LeftButton:
        return static_cast<std::uint16_t>(WM_LBUTTONDOWN + column);
    case Qt::RightButton:
        return static_cast<std::uint16_t>(WM_RBUTTONDOWN + column);
    case Qt::MiddleButton:
        return static_cast<std::uint16_t>(WM_MBUTTONDOWN + column);
    default:
        return 0; // the old mouse had three buttons
    }
}

bool TranslateKey(QObject* receiver, const QKeyEvent& event, Message& msg) {
    // Passed on to a parent: the same event object, one level up.
    auto* widget = static_cast<QWidget*>(receiver);
    if (&event == lastKey.Event && event.type() == lastKey.Type && event.key() == lastKey.Key &&
        event.timestamp() == lastKey.Timestamp && lastKey.Receiver != nullptr &&
        lastKey.Receiver != widget && widget->isAncestorOf(lastKey.Receiver)) {
        return false;
    }
    // The first receiver stays recorded while the event climbs, so a grandparent is recognised as
    // well as a parent.
    lastKey = {&event, event.type(), event.key(), event.timestamp(), widget};
    const bool press = event.type() == QEvent::KeyPress;
    const bool alt = (event.modifiers() & Qt::AltModifier) != 0 || event.key() == Qt::Key_Alt;
    // Alt held, Alt itself and F10 come as system keys.
    const bool system = alt || event.key() == Qt::Key_F10;
    msg.Code = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    msg.Window = receiver;
    msg.WParam = static_cast<std::uint16_t>(event.key() & 0xFFFF);
    // Repeat count 1 in the low word, scan code in bits 16 to 23, then Alt, previously down, and
    // released in bits 29 to 31. With scan code 0x26 and no Alt, a first press gives 0x00260001,
    // an auto-repeat 0x40260001 and a release 0xC0260001.
    std::uint32_t lParam = 1u | ((event.nativeScanCode() & 0xFFu) << 16);
    lParam |= alt ? (1u << 29) : 0u;
    lParam |= (!press || event.isAutoRepeat()) ? (1u << 30) : 0u;
    lParam |= press ? 0u : (1u << 31);
    msg.LParam = static_cast<std::int32_t>(lParam);
    msg.Time = static_cast<std::uint32_t>(event.timestamp());
    return true;
}

bool TranslateMouse(QObject* receiver, const QMouseEvent& event, Message& msg) {
    if (IsPassedOn(receiver, event)) {
        return false;
    }
    const std::uint16_t code = event.type() == QEvent::MouseMove
                                   ? static_cast<std::uint16_t>(WM_MOUSEMOVE)
                                   : ButtonCode(event.type(), event.button());
    if (code == 0) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(receiver);
    lastMouse = {event.type(), event.timestamp(), event.globalPosition(), widget};
    // Client coordinates of the receiving window, each as the low word of the long parameter.
    const QPoint client = widget->mapTo(widget->window(), event.position().toPoint());
    msg.Window = widget->window();
    msg.Code = code;
    msg.WParam = KeyStateFlags(event);
    // Going through 16 unsigned bits keeps a negative x from spreading its sign bits over y:
    // client (-1, 2) gives 0x0002FFFF.
    msg.LParam = static_cast<std::int32_t>(static_cast<std::uint32_t>(
        static_cast<std::uint16_t>(client.x()) |
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(client.y())) << 16)));
    msg.Time = static_cast<std::uint32_t>(event.timestamp());
    msg.Pt = PointOf(event.globalPosition());
    return true;
}

bool TranslateActivation(QObject* receiver, QEvent* event, Message& msg) {
    // For the application only deactivation becomes a message. ApplicationDeactivate followed by a
    // change to an inactive state gives one WM_ACTIVATEAPP; becoming active just clears the flag
    // for the next time.
    if (receiver == QCoreApplication::instance()) {
        bool deactivates = false;
        if (event->type() == QEvent::ApplicationDeactivate) {
            deactivates = true;
        } else if (event->type() == QEvent::ApplicationStateChange) {
            const auto state =
                static_cast<QApplicationStateChangeEvent*>(event)->applicationState();
            deactivates = state != Qt::ApplicationActive;
            if (!deactivates) {
                applicationDeactivated = false;
            }
        } else if (event->type() == QEvent::ApplicationActivate) {
            applicationDeactivated = false;
        }
        // Both the old-style and the state-change event report one deactivation.
        if (!deactivates || applicationDeactivated) {
            return false;
        }
        applicationDeactivated = true;
        msg.Window = nullptr;
        msg.Code = WM_ACTIVATEAPP;
        msg.WParam = 0;
        msg.LParam = 0;
        return true;
    }
    if (!receiver->isWidgetType() || !static_cast<QWidget*>(receiver)->isWindow()) {
        return false; // every child widget hears of its window's activation too
    }
    auto* window = static_cast<QWidget*>(receiver);
    if (event->type() == QEvent::WindowActivate) {
        // A window's own first activation was sent to it, never through the loop's filter.
        if (!window->property(kActivatedOnce).toBool()) {
            window->setProperty(kActivatedOnce, true);
            return false;
        }
        msg.WParam = 1; // WA_ACTIVE
    } else if (event->type() == QEvent::WindowDeactivate) {
        // A window losing activation must have had it, so its next activation is not its first,
        // even if the filter never saw that one.
        window->setProperty(kActivatedOnce, true);
        msg.WParam = 0; // WA_INACTIVE
    } else {
        return false;
    }
    msg.Window = window;
    msg.Code = WM_ACTIVATE;
    msg.LParam = 0;
    return true;
}

bool FilterObject::eventFilter(QObject* watched, QEvent* event) {
    if (!installedHandler) {
        return false;
    }
    // Zeroed, because the translators fill only the fields their message uses; Pt, for one, is set
    // by mouse messages alone.
    Message msg{};
    if (!TranslateEvent(watched, event, msg)) {
        return false;
    }
    // A copy: the handler may remove the filter while it runs.
    MessageHandler handler = installedHandler;
    // A handler that leaves this alone lets Qt deliver the event; true stops it here.
    bool handled = false;
    handler(msg, handled);
    return handled;
}

} // namespace

// On false, msg is left as it was. The widget checks come before the translators' unchecked casts,
// as key and mouse events are also sent to QWindow objects.
bool TranslateEvent(QObject* receiver, QEvent* event, Message& msg) {
    if (receiver == nullptr || event == nullptr) {
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The window hands the event on to its focus widget: translate it there, once.
        return receiver->isWidgetType() &&
               TranslateKey(receiver, *static_cast<QKeyEvent*>(event), msg);
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return receiver->isWidgetType() &&
               TranslateMouse(receiver, *static_cast<QMouseEvent*>(event), msg);
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate:
    case QEvent::ApplicationStateChange:
        return TranslateActivation(receiver, event, msg);
    default:
        return false;
    }
}

// An empty handler switches filtering off. The filter object is made once, when a handler and an
// application both exist, and serves later handlers too. Forgetting the last events means that one
// still climbing through the parents counts as new for the new handler.
void SetMessageFilter(MessageHandler handler) {
    installedHandler = std::move(handler);
    if (installedHandler && filterObject == nullptr && QCoreApplication::instance() != nullptr) {
        filterObject = new FilterObject();
        filterObject->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filterObject);
    }
    lastKey = {};
    lastMouse = {};
}

bool MessageFilterInstalled() {
    return static_cast<bool>(installedHandler);
}

} // namespace platform
