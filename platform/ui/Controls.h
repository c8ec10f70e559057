// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ui/Connect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

// The controls the windows are made of. Each tells about changes through its
// signal exactly as the windows expect (handlers are connected with
// ui::connect, which runs them under the error guard):
// - check box: checkedChanged is emitted whenever the checked state changes,
//   from code or from a click;
// - radio button: selected is emitted when it becomes checked, from code or a
//   click; clearing it from code emits nothing; a click on a checked one does
//   nothing; it is reached with Tab only while checked;
// - drop-down list and list box (chosen): only the user's choice
//   emits; choosing from code emits nothing.
namespace ui {

class RowDelegate;

// 8-point "MS Sans Serif" where installed, else Liberation Sans, 11 pixels.
QFont defaultFont();
// The same face at another pixel height.
QFont defaultFont(int pixelSize);

// Black background, white text.
void paintBlack(QWidget *w);

class Panel final : public QFrame {
    Q_OBJECT
public:
    Panel(QWidget *parent, const QString &name);
};

class CheckBox final : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget *parent, const QString &name, const QString &caption);

signals:
    void checkedChanged();
};

class RadioButton final : public QRadioButton {
    Q_OBJECT
public:
    RadioButton(QWidget *parent, const QString &name, const QString &caption);

signals:
    void selected();

protected:
    void nextCheckState() override;
};

// Drop-down list, choose only; black with white text, open or closed.
class ComboBox final : public QComboBox {
    Q_OBJECT
public:
    ComboBox(QWidget *parent, const QString &name);
    // The chosen item, -1 for none; setting it runs nothing.
    int itemIndex() const { return currentIndex(); }
    void setItemIndex(int index) { setCurrentIndex(index); }
    // The text of the chosen item, empty when none is chosen.
    QString text() const { return currentIndex() < 0 ? QString() : currentText(); }
    // Every row of the drop-down list this many pixels high; 0 (the start)
    // leaves the rows as the style makes them.
    void setItemHeight(int pixels);
    int itemHeight() const;
    // The chosen item's text as the closed box shows it: cut with "..."
    // where it is wider than the box.
    QString shownText() const;
    void showPopup() override;

signals:
    void chosen();

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    bool m_noChoice = true;
    RowDelegate *m_rows = nullptr;
};

// List box, single selection. While it holds items, the user cannot leave it
// without a selection (no Ctrl+click or Ctrl+Space clears it).
class ListBox final : public QListWidget {
    Q_OBJECT
public:
    ListBox(QWidget *parent, const QString &name);

    int itemIndex() const;
    void setItemIndex(int index);
    QString itemText(int index) const;
    void setItemText(int index, const QString &text);
    void addItem(const QString &text);
    void deleteItem(int index);
    void clearItems();
    // Every row this many pixels high; 0 (the start) leaves the rows as the
    // style makes them.
    void setItemHeight(int pixels);
    int itemHeight() const;

signals:
    void chosen();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override;

private:
    void userChanged();
    bool m_fromCode = false;
    RowDelegate *m_rows = nullptr;
};

class FlatButton final : public QPushButton {
    Q_OBJECT
public:
    FlatButton(QWidget *parent, const QString &name, const QString &caption);

signals:
    void activated();
};

// A label; clicked is emitted when the left button is released over it.
class Label final : public QLabel {
    Q_OBJECT
public:
    Label(QWidget *parent, const QString &name, const QString &caption);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class Edit final : public QLineEdit {
    Q_OBJECT
public:
    Edit(QWidget *parent, const QString &name);
};

// A lowered line down one edge of the control.
class Bevel final : public QWidget {
    Q_OBJECT
public:
    enum Edge { LeftEdge, RightEdge };
    Bevel(QWidget *parent, const QString &name, Edge edge);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Edge m_edge;
};

// A modal dialog: black, fixed size, centred; Enter and Escape close it not;
// the title bar's close box gives Cancel (Rejected).
class Dialog : public QDialog {
    Q_OBJECT
public:
    Dialog(QWidget *parent, const QString &name, const QString &caption, int clientWidth, int clientHeight);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
};

// A request posted to a receiver and handled later from the event loop, in
// posting order; see postRequest.
class RequestEvent final : public QEvent {
public:
    static QEvent::Type type();
    RequestEvent() : QEvent(type()) {}
};

// Posts a RequestEvent to the receiver; returns at once.
void postRequest(QObject *receiver);

} // namespace ui
