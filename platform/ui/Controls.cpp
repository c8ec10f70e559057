// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/Controls.h"

#include "platform/ui/ErrorBox.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace ui {

// Draws the rows of a list in the list's own colours (a drop-down list's
// own rows are drawn as menu items, in the menu's colours) and, when
// given a height, makes every row that high; 0 leaves the style's height.
class RowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    RowDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), m_height(height) {}
    int height() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        return m_height > 0 ? QSize(size.width(), m_height) : size;
    }

private:
    int m_height;
};

namespace {

// What cannot be used reads grey, as in the rest of the dark look.
const QColor kDisabledText(0x90, 0x90, 0x90);

void whiteText(QWidget *w)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText}) {
        p.setColor(role, Qt::white);
        p.setColor(QPalette::Disabled, role, kDisabledText);
    }
    w->setPalette(p);
}

// A check box or radio button on a black panel: white caption, and a white
// box with a black mark, as the system draws them.
void indicatorColours(QWidget *w)
{
    whiteText(w);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
}

} // namespace

QFont defaultFont(int pixelSize)
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *f : {"MS Sans Serif", "Liberation Sans"}) {
            if (families.contains(QLatin1String(f), Qt::CaseInsensitive))
                return QString::fromLatin1(f);
        }
        return QStringLiteral("Sans Serif");
    }();
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

QFont defaultFont()
{
    return defaultFont(11);
}

void paintBlack(QWidget *w)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(role, Qt::white);
        p.setColor(QPalette::Disabled, role, kDisabledText);
    }
    p.setColor(QPalette::Highlight, QColor(0, 0, 128));
    p.setColor(QPalette::HighlightedText, Qt::white);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

Panel::Panel(QWidget *parent, const QString &name) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
}

CheckBox::CheckBox(QWidget *parent, const QString &name, const QString &caption) : QCheckBox(caption, parent)
{
    setObjectName(name);
    setFont(defaultFont());
    indicatorColours(this);
    connect(this, &QCheckBox::toggled, this, &CheckBox::checkedChanged);
}

RadioButton::RadioButton(QWidget *parent, const QString &name, const QString &caption) : QRadioButton(caption, parent)
{
    setObjectName(name);
    setFont(defaultFont());
    setAutoExclusive(false);
    indicatorColours(this);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        // Tab reaches only the checked button.
        setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        if (checked)
            emit selected();
    });
}

void RadioButton::nextCheckState()
{
    // A click checks a clear button and leaves a checked one as it is.
    if (!isChecked())
        setChecked(true);
}

ComboBox::ComboBox(QWidget *parent, const QString &name) : QComboBox(parent)
{
    setObjectName(name);
    setFont(defaultFont());
    setEditable(false);
    paintBlack(this);
    // Black with white text when open too, like the box itself.
    m_rows = new RowDelegate(0, this);
    setItemDelegate(m_rows);
    connect(this, &QComboBox::activated, this, &ComboBox::chosen);
    // Filling an empty list chooses nothing (Qt would choose the first item).
    connect(model(), &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { m_noChoice = currentIndex() < 0; });
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_noChoice)
            setCurrentIndex(-1);
    });
}

QString ComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(text(), Qt::ElideRight, field.width());
}

void ComboBox::paintEvent(QPaintEvent *)
{
    // A name longer than the box ends in "..." rather than mid-letter.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool ComboBox::event(QEvent *e)
{
    // The whole name of a cut one, over the box.
    if (e->type() == QEvent::ToolTip && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
        return true;
    }
    return QComboBox::event(e);
}

void ComboBox::showPopup()
{
    // The open list shows every name whole, wider than the box if need be.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fontMetrics().horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(qMax(width(), widest + 2 * fontMetrics().height()));
    QComboBox::showPopup();
}

void ComboBox::setItemHeight(int pixels)
{
    m_rows->setHeight(pixels);
}

int ComboBox::itemHeight() const
{
    return m_rows->height();
}

ListBox::ListBox(QWidget *parent, const QString &name) : QListWidget(parent)
{
    setObjectName(name);
    setFont(defaultFont());
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    paintBlack(this);
    // On the selection, not the current row: a click moves the current row
    // before it selects.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { userChanged(); });
}

void ListBox::userChanged()
{
    if (!m_fromCode)
        emit chosen();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // The user moves the selection but never takes it away: Ctrl on the
    // selected row, or a press or drag off the rows, changes nothing.
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (!index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void ListBox::setItemHeight(int pixels)
{
    if (m_rows) {
        m_rows->setHeight(pixels);
        doItemsLayout();
    } else {
        m_rows = new RowDelegate(pixels, this);
        setItemDelegate(m_rows);
    }
}

int ListBox::itemHeight() const
{
    return m_rows ? m_rows->height() : 0;
}

int ListBox::itemIndex() const
{
    const QList<QListWidgetItem *> sel = selectedItems();
    return sel.isEmpty() ? -1 : row(sel.first());
}

void ListBox::setItemIndex(int index)
{
    const QSignalBlocker quiet(this);
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
    } else {
        setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    viewport()->update();
}

QString ListBox::itemText(int index) const
{
    const QListWidgetItem *it = item(index);
    return it ? it->text() : QString();
}

void ListBox::setItemText(int index, const QString &text)
{
    if (QListWidgetItem *it = item(index))
        it->setText(text);
}

void ListBox::addItem(const QString &text)
{
    m_fromCode = true;
    QListWidget::addItem(text);
    m_fromCode = false;
}

void ListBox::deleteItem(int index)
{
    const bool wasSelected = index == itemIndex();
    m_fromCode = true;
    delete takeItem(index);
    m_fromCode = false;
    if (wasSelected)
        setItemIndex(-1);
}

void ListBox::clearItems()
{
    m_fromCode = true;
    clear();
    m_fromCode = false;
}

FlatButton::FlatButton(QWidget *parent, const QString &name, const QString &caption) : QPushButton(caption, parent)
{
    setObjectName(name);
    setFont(defaultFont());
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setDefault(false);
    setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: black; border: 1px solid #606060; padding: 0px; }"
                       "QPushButton:hover { border-color: #a0a0a0; }"
                       "QPushButton:pressed { background: #303030; }"));
    connect(this, &QPushButton::clicked, this, &FlatButton::activated);
}

Label::Label(QWidget *parent, const QString &name, const QString &caption) : QLabel(caption, parent)
{
    setObjectName(name);
    setFont(defaultFont());
    whiteText(this);
}

void Label::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

Edit::Edit(QWidget *parent, const QString &name) : QLineEdit(parent)
{
    setObjectName(name);
    setFont(defaultFont());
    paintBlack(this);
}

Bevel::Bevel(QWidget *parent, const QString &name, Edge edge) : QWidget(parent), m_edge(edge)
{
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Lowered: a shadow line with a highlight line just right of it.
    const int x = m_edge == LeftEdge ? 0 : width() - 2;
    p.setPen(QColor(128, 128, 128));
    p.drawLine(x, 0, x, height() - 1);
    p.setPen(Qt::white);
    p.drawLine(x + 1, 0, x + 1, height() - 1);
}

Dialog::Dialog(QWidget *parent, const QString &name, const QString &caption, int clientWidth, int clientHeight)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(name);
    setWindowTitle(caption);
    setFont(defaultFont());
    paintBlack(this);
    setFixedSize(clientWidth, clientHeight);
    setModal(true);
}

void Dialog::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        e->accept(); // neither closes the dialog
        return;
    default: QDialog::keyPressEvent(e);
    }
}

void Dialog::showEvent(QShowEvent *e)
{
    // Centred on the screen, not on the parent.
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(e);
}

QEvent::Type RequestEvent::type()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

void postRequest(QObject *receiver)
{
    QCoreApplication::postEvent(receiver, new RequestEvent);
}

} // namespace ui

#include "Controls.moc"
