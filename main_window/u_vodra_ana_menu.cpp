// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar: five menus built from one table, and the shortcut checks that make the Edit
// shortcuts follow the Edit menu's state and the keypad keys reach their own items.
#include "u_vodra_ana.h"

#include "platform_application.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <array>
#include <span>

namespace {

using Handler = void (TAnaForm::*)(QObject* Sender);

struct MenuItemRow {
    const char* caption; // UTF-8; "-" is a separator
    Handler handler;
    int shortcut; // QKeySequence key code, 0 for none
    const char* hint = nullptr; // UTF-8; shown in the status bar while the item is highlighted
};

struct MenuRow {
    const char* caption;
    std::span<const MenuItemRow> items;
};

constexpr int ctrl(Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key).toCombined(); }
constexpr int ctrlShift(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key).toCombined();
}
constexpr int ctrlKeypad(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, key).toCombined();
}

constexpr MenuItemRow separator { "-", nullptr, 0 };

constexpr MenuItemRow DOSYA[] = {
    { "&Yeni...", &TAnaForm::MiYeni, ctrl(Qt::Key_N) },
    { "&Aç...", &TAnaForm::MiAc, ctrl(Qt::Key_O) },
    { "&Kaydet", &TAnaForm::MiKaydet, ctrl(Qt::Key_S) },
    { "&Farklı kaydet...", &TAnaForm::MiFarkliKaydet, ctrlShift(Qt::Key_S) },
    separator,
    { "Ya&zdır...", &TAnaForm::MiYazdir, ctrl(Qt::Key_P) },
    separator,
    { "&Çıkış", &TAnaForm::MiCikis, 0 },
};

constexpr MenuItemRow DUZEN[] = {
    { "&Geri al", &TAnaForm::MiGeriAl, ctrl(Qt::Key_Z) },
    { "&Yinele", &TAnaForm::MiYinele, ctrl(Qt::Key_Y) },
    separator,
    { "&Kes", &TAnaForm::MiKes, ctrl(Qt::Key_X) },
    { "K&opyala", &TAnaForm::MiKopyala, ctrl(Qt::Key_C) },
    { "&Yapıştır", &TAnaForm::MiYapistir, ctrl(Qt::Key_V) },
    { "Yeni resim olarak yapıştır", &TAnaForm::MiYeniResimOlarakYapistir, ctrlShift(Qt::Key_V),
        "Panodaki resmi yeni, adsız bir resim olarak açar" },
    { "&Seçimi sil", &TAnaForm::MiSecimiSil, Qt::Key_Delete },
    { "&Tümünü seç", &TAnaForm::MiTumunuSec, ctrl(Qt::Key_A) },
};

// Zoom is bound to the main-row keys (the menu shows these) and to the keypad's; Ctrl+0 to the
// main-row digit only (see shortcutOverride).
constexpr MenuItemRow GORUNUM[] = {
    { "&Yakınlaştır", &TAnaForm::MiYakinlastir, ctrl(Qt::Key_Plus) },
    { "&Uzaklaştır", &TAnaForm::MiUzaklastir, ctrl(Qt::Key_Minus) },
    { "&Gerçek boyut (%100)", &TAnaForm::MiGercekBoyut, ctrl(Qt::Key_0) },
    { "Pencereye sığdır", &TAnaForm::MiPencereyeSigdir, ctrl(Qt::Key_B) },
};

// Further keys of an item, after the one its row gives. Ctrl+= is the plus key without Shift
// on layouts that put plus over equals. Keys a single press could match together must not both
// be listed: Qt would then take the press as ambiguous and run nothing.
struct MoreShortcuts {
    Handler handler;
    std::array<int, 2> keys; // 0 for none
};

constexpr MoreShortcuts EK_KISAYOLLAR[] = {
    { &TAnaForm::MiYakinlastir, { ctrl(Qt::Key_Equal), ctrlKeypad(Qt::Key_Plus) } },
    { &TAnaForm::MiUzaklastir, { ctrlKeypad(Qt::Key_Minus), 0 } },
};

QList<QKeySequence> shortcutsOf(const MenuItemRow& row)
{
    QList<QKeySequence> keys { QKeySequence(row.shortcut) };
    for (const MoreShortcuts& more : EK_KISAYOLLAR)
        if (more.handler == row.handler)
            for (int key : more.keys)
                if (key)
                    keys << QKeySequence(key);
    return keys;
}

constexpr MenuItemRow RESIM[] = {
    { "&Boyutlandır...", &TAnaForm::MiBoyutlandir, ctrl(Qt::Key_W) },
    { "&Tuval boyutu...", &TAnaForm::MiTuvalBoyutu, ctrlShift(Qt::Key_W),
        "Resmi ölçeklemeden tuvali büyütür ya da küçültür; yeni alan ikincil renkle dolar" },
    { "&Seçime kırp", &TAnaForm::MiSecimeKirp, ctrlShift(Qt::Key_X) },
    { "Seçimi &gizle", &TAnaForm::MiSecimiGizle, ctrlShift(Qt::Key_H),
        "Seçimi, içindeki yazı okunamayacak büyüklükte karelere bölerek gizler" },
    separator,
    { "Sağa &döndür (90°)", &TAnaForm::MiDondurSaat, ctrl(Qt::Key_R) },
    { "Sola d&öndür (90°)", &TAnaForm::MiDondurTers, 0 },
    { "180° döndür", &TAnaForm::MiDondur180, 0 },
    { "&Yatay çevir", &TAnaForm::MiYatayCevir, 0 },
    { "&Dikey çevir", &TAnaForm::MiDikeyCevir, 0 },
    separator,
    { "Renkleri &ters çevir", &TAnaForm::MiTersRenk, ctrl(Qt::Key_I) },
    { "&Gri tonlama", &TAnaForm::MiGri, 0 },
    separator,
    { "Metin &yazı tipi...", &TAnaForm::MiYaziTipi, 0 },
};

constexpr MenuItemRow YARDIM[] = {
    { "&Hakkında", &TAnaForm::MiHakkinda, 0 },
};

constexpr MenuRow MENULER[] = {
    { "&Dosya", DOSYA },
    { "D&üzen", DUZEN },
    { "&Görünüm", GORUNUM },
    { "&Resim", RESIM },
    { "&Yardım", YARDIM },
};

constexpr int DUZEN_MENUSU = 1;

bool isCtrlKeypadZero(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    return key.key() == Qt::Key_0 && (mods & Qt::KeypadModifier) && (mods & Qt::ControlModifier);
}

bool isShortcutOf(const QMenu& menu, const QKeyEvent& key)
{
    // The keypad Del is the same key as the main one for the menu.
    const QKeySequence pressed(
        QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (QAction* item : menu.actions())
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed)
            return true;
    return false;
}

} // namespace

void TAnaForm::MenuOlustur()
{
    FMenu = new QMenuBar(this);
    setMenuBar(FMenu);
    for (int m = 0; m < int(std::size(MENULER)); ++m) {
        auto* menu = new QMenu(QString::fromUtf8(MENULER[m].caption), this);
        FMenu->addMenu(menu);
        if (m == DUZEN_MENUSU)
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { MiDuzen(menu->menuAction()); });
        for (const MenuItemRow& row : MENULER[m].items) {
            TNotifyEvent handler;
            if (row.handler) {
                handler = [this, h = row.handler](QObject* Sender) { (this->*h)(Sender); };
                if (m == DUZEN_MENUSU)
                    handler = editCommand(std::move(handler));
            }
            QAction* item = MenuOgesiEkle(this, menu, QString::fromUtf8(row.caption),
                std::move(handler), QKeySequence(row.shortcut));
            item->setShortcuts(shortcutsOf(row));
            if (row.hint) {
                item->setStatusTip(QString::fromUtf8(row.hint));
                item->setToolTip(item->statusTip());
            }
            if (row.handler == &TAnaForm::MiAc)
                buildRecentMenu(menu); // right after "Aç..."
            if (row.handler == &TAnaForm::MiGeriAl)
                FMiGeriAl = item;
            if (row.handler == &TAnaForm::MiYinele)
                FMiYinele = item;
        }
    }
}

// Sees every shortcut attempt of the window before Qt matches it against the menu:
// - an Edit shortcut first runs MiDuzen, so it finds the undo and redo items enabled exactly
//   when there is something to undo or redo;
// - Ctrl with keypad 0 is kept away from the Ctrl+0 item, which Qt would otherwise match after
//   dropping the keypad modifier; the key then goes on as an ordinary key press;
// - on X11 a keypad key an item is bound to, and anywhere Ctrl with plus typed with Shift,
//   trigger their item here (triggerShortcutQtMisses).
bool TAnaForm::shortcutOverride(QKeyEvent* event)
{
    if (isCtrlKeypadZero(*event)) {
        event->accept();
        return true;
    }
    QMenu* editMenu = FMenu->actions().at(DUZEN_MENUSU)->menu();
    if (isShortcutOf(*editMenu, *event))
        MiDuzen(editMenu->menuAction());
    return triggerShortcutQtMisses(event);
}

// Qt's X11 key mapping drops the keypad modifier before it matches shortcuts, so on X11 an item
// bound to a keypad key (Ctrl with the keypad's plus and minus: zoom) would not fire as that
// key. Layouts that put plus over equals deliver Ctrl and plus as Ctrl+Shift+plus, which no item
// is bound to: it counts as Ctrl+plus. Such a key triggers its item here, once, and is then kept
// from Qt's own matching.
bool TAnaForm::triggerShortcutQtMisses(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    QKeyCombination combination = event->keyCombination();
    if (event->key() == Qt::Key_Plus && (mods & Qt::ShiftModifier) && !(mods & Qt::KeypadModifier))
        combination = QKeyCombination(mods & ~Qt::ShiftModifier, Qt::Key_Plus);
    else if (!(mods & Qt::KeypadModifier) || !onX11())
        return false;
    const QKeySequence pressed(combination);
    for (QAction* menu : FMenu->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* item : menu->menu()->actions()) {
            if (item->shortcuts().contains(pressed) && item->isEnabled()) {
                event->accept();
                item->trigger();
                return true;
            }
        }
    }
    return false;
}

QAction* TAnaForm::MenuOgesiEkle(QObject* AOwner, QMenu* Parent, const QString& Caption,
    TNotifyEvent Handler, const QKeySequence& ShortCut)
{
    // A separator carries no text: some styles would draw it beside the line.
    const bool separator = Caption == QLatin1String("-");
    auto* item = new QAction(separator ? QString() : Caption, AOwner);
    item->setSeparator(separator);
    // A failing command shows the default error report here, before its error reaches Qt.
    if (Handler)
        connect(item, &QAction::triggered, this,
            reportingErrors([item, Handler = std::move(Handler)] { Handler(item); }));
    item->setShortcut(ShortCut);
    Parent->addAction(item);
    return item;
}

TNotifyEvent TAnaForm::editCommand(TNotifyEvent command)
{
    // However the item was reached, the Edit menu's state is the one MiDuzen computes now.
    return [this, command = std::move(command)](QObject* Sender) {
        MiDuzen(Sender);
        auto* item = qobject_cast<QAction*>(Sender);
        if (!item || item->isEnabled())
            command(Sender);
    };
}
