"""A window of a real toolkit with a menu bar ("File") above a text field that has the focus.

Usage: toolkit_window.py gtk3|gtk4|qt6 TITLE|--check   (exits 3 when the toolkit is not installed)
The text cursor does not blink (GTK reads gtk-cursor-blink from the settings.ini the test gives it).
Prints "drawn" once the window has drawn itself on the screen for the first time.
"""
import sys

toolkit, title = sys.argv[1], sys.argv[2]
items = ["New", "Open", "Save", "Quit"]
said = []


def drawn(*_):
    if not said:
        said.append(True)
        print("drawn", flush=True)
    return False


def say_when_drawn(window):
    # GTK's frame clock exists once the window is realized; a frame painted while it is mapped is on the screen.
    window.connect_after(
        "realize", lambda w: w.get_frame_clock().connect("after-paint", lambda *_: w.get_mapped() and drawn()))

try:
    if toolkit in ("gtk3", "gtk4"):
        import gi
        gi.require_version("Gtk", "3.0" if toolkit == "gtk3" else "4.0")
        from gi.repository import Gtk, Gio
    else:
        from PyQt6.QtCore import QEvent, QObject, QTimer
        from PyQt6.QtWidgets import QApplication, QMainWindow, QLineEdit
except (ImportError, ValueError):
    sys.exit(3)
if title == "--check":
    sys.exit(0)

if toolkit == "gtk3":
    window = Gtk.Window(title=title)
    window.set_default_size(400, 300)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    bar = Gtk.MenuBar()
    top = Gtk.MenuItem(label="File")
    menu = Gtk.Menu()
    for name in items:
        menu.append(Gtk.MenuItem(label=name))
    top.set_submenu(menu)
    bar.append(top)
    box.pack_start(bar, False, False, 0)
    field = Gtk.Entry(text="hello")
    box.pack_start(field, False, False, 0)
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    say_when_drawn(window)
    window.show_all()
    field.grab_focus()
    Gtk.main()
elif toolkit == "gtk4":
    app = Gtk.Application(application_id="org.quillbox.tests.ToolkitWindow")

    def activate(application):
        window = Gtk.ApplicationWindow(application=application, title=title)
        window.set_default_size(400, 300)
        model, sub = Gio.Menu(), Gio.Menu()
        for name in items:
            sub.append(name, "app.noop")
        model.append_submenu("File", sub)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        box.append(Gtk.PopoverMenuBar.new_from_model(model))
        field = Gtk.Entry(text="hello")
        box.append(field)
        window.set_child(box)
        say_when_drawn(window)
        window.present()
        field.grab_focus()

    app.connect("activate", activate)
    app.add_action(Gio.SimpleAction.new("noop", None))
    app.run([])
else:
    app = QApplication(sys.argv)
    app.setCursorFlashTime(0)
    window = QMainWindow()
    window.setWindowTitle(title)
    menu = window.menuBar().addMenu("File")
    for name in items:
        menu.addAction(name)
    field = QLineEdit("hello")
    window.setCentralWidget(field)
    window.resize(400, 300)

    class FirstPaint(QObject):
        def eventFilter(self, watched, event):
            # The backing store reaches the screen once the paint event is done.
            if event.type() == QEvent.Type.Paint:
                QTimer.singleShot(0, drawn)
            return False

    first_paint = FirstPaint()
    window.installEventFilter(first_paint)
    window.show()
    field.setFocus()
    app.exec()
