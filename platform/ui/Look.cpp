// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/Look.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace ui {

namespace {

// Fusion draws its frames a shade darker than the window, which on black
// is black: here every box, list, drop-down and menu gets a grey line, a
// brighter one while it has the focus. Only drawing changes, no size.
class DarkStyle final : public QProxyStyle {
public:
    DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QPalette standardPalette() const override { return darkPalette(); }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        // Grey on black as it is, without a light copy beside it.
        if (hint == SH_EtchDisabledText)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        switch (element) {
        case PE_FrameLineEdit:
        case PE_Frame:
        case PE_FrameMenu: line(painter, option->rect, lineFor(option)); return;
        case PE_PanelMenu:
            painter->fillRect(option->rect, option->palette.base());
            line(painter, option->rect, lineColour());
            return;
        case PE_IndicatorCheckBox:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            // The box of a menu's entry that can be ticked; a check box
            // keeps its own white box.
            if (qobject_cast<const QMenu *>(widget))
                line(painter, option->rect, lineColour());
            return;
        default: QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ComboBox)
            line(painter, option->rect, lineFor(option));
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            const QRect r = item->rect;
            painter->fillRect(QRect(r.left() + 5, r.top() + r.height() / 2, r.width() - 10, 1), lineColour());
            return;
        }
        // The highlight of the chosen entry stops short of the menu's line.
        QStyleOptionMenuItem inside(*item);
        inside.rect.adjust(1, 0, -1, 0);
        QProxyStyle::drawControl(element, &inside, painter, widget);
    }

private:
    static QColor lineFor(const QStyleOption *option)
    {
        const bool focused = option->state.testFlag(State_HasFocus) && option->state.testFlag(State_Enabled);
        return focused ? focusLineColour() : lineColour();
    }

    // A one-pixel line just inside the rectangle, drawn as four strips so
    // that it stays whole at any scale.
    static void line(QPainter *painter, const QRect &r, const QColor &colour)
    {
        if (r.width() < 2 || r.height() < 2)
            return;
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
        painter->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), colour);
        painter->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), colour);
    }
};

} // namespace

QColor lineColour()
{
    return QColor(0x70, 0x70, 0x70);
}

QColor focusLineColour()
{
    return QColor(0x50, 0xa0, 0xff);
}

QPalette darkPalette()
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor grey(0x90, 0x90, 0x90); // disabled text, readable on black
    QPalette p(black);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, black);
        p.setColor(group, QPalette::Base, black);
        p.setColor(group, QPalette::AlternateBase, QColor(0x18, 0x18, 0x18));
        p.setColor(group, QPalette::Button, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            p.setColor(group, role, off ? grey : white);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::PlaceholderText, grey);
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        p.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x30));
        p.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::Shadow, black);
        p.setColor(group, QPalette::Highlight, off ? QColor(0x30, 0x30, 0x30) : QColor(0x1f, 0x5f, 0xbf));
        p.setColor(group, QPalette::HighlightedText, off ? grey : white);
        p.setColor(group, QPalette::Link, QColor(0x6f, 0xb0, 0xff));
        p.setColor(group, QPalette::LinkVisited, QColor(0xb0, 0x90, 0xff));
    }
    return p;
}

void applyDarkLook()
{
    QApplication::setStyle(new DarkStyle);
    QApplication::setPalette(darkPalette());
}

} // namespace ui
