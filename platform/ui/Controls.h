#pragma once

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

#include <functional>

// The controls the windows are made of. Each runs its handler under the
// error guard and tells about changes exactly as the windows expect:
// - check box: its OnClick runs whenever the checked state changes, from code
//   or from a click;
// - radio button: OnClick runs when it becomes checked, from code or a click;
//   clearing it from code runs nothing; a click on a checked one does nothing;
//   it is reached with Tab only while checked;
// - drop-down list and list box: only the user's choice runs the handler;
//   choosing from code runs nothing.
namespace ui {

using Handler = std::function<void()>;

// 8-point "MS Sans Serif" where installed, else Liberation Sans, 11 pixels.
QFont defaultFont();
// The same face at another pixel height.
QFont defaultFont(int pixelSize);

// Black background, white text.
void paintBlack(QWidget *w);

class Panel : public QFrame {
public:
    Panel(QWidget *parent, const QString &name);
};

class CheckBox : public QCheckBox {
public:
    CheckBox(QWidget *parent, const QString &name, const QString &caption);
    Handler OnClick;
};

class RadioButton : public QRadioButton {
public:
    RadioButton(QWidget *parent, const QString &name, const QString &caption);
    Handler OnClick;

protected:
    void nextCheckState() override;
};

// Drop-down list, choose only.
class ComboBox : public QComboBox {
public:
    ComboBox(QWidget *parent, const QString &name);
    Handler OnChange;
    // The chosen item, -1 for none; setting it runs nothing.
    int itemIndex() const { return currentIndex(); }
    void setItemIndex(int index) { setCurrentIndex(index); }
    // The text of the chosen item, empty when none is chosen.
    QString text() const { return currentIndex() < 0 ? QString() : currentText(); }

private:
    bool m_noChoice = true;
};

// List box, single selection.
class ListBox : public QListWidget {
public:
    ListBox(QWidget *parent, const QString &name);
    Handler OnClick;

    int itemIndex() const;
    void setItemIndex(int index);
    QString itemText(int index) const;
    void setItemText(int index, const QString &text);
    void addItem(const QString &text);
    void deleteItem(int index);
    void clearItems();

private:
    void userChanged();
    bool m_fromCode = false;
};

class FlatButton : public QPushButton {
public:
    FlatButton(QWidget *parent, const QString &name, const QString &caption);
    Handler OnClick;
};

class Label : public QLabel {
public:
    Label(QWidget *parent, const QString &name, const QString &caption);
    Handler OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class Edit : public QLineEdit {
public:
    Edit(QWidget *parent, const QString &name);
};

// A lowered line down one edge of the control.
class Bevel : public QWidget {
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
public:
    Dialog(QWidget *parent, const QString &name, const QString &caption, int clientWidth, int clientHeight);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
};

// A request posted to a receiver and handled later from the event loop, in
// posting order; see postRequest.
class RequestEvent : public QEvent {
public:
    static QEvent::Type type();
    RequestEvent() : QEvent(type()) {}
};

// Posts a RequestEvent to the receiver; returns at once.
void postRequest(QObject *receiver);

} // namespace ui
