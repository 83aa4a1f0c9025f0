"""A screen reader's walk through the window, by names and actions alone.

Reads the window's accessibility tree over AT-SPI, as Orca does: finds each
field by its name, types into it through the editable-text interface,
presses buttons through their actions and checks what the window shows.
Exits non-zero, with what went wrong, at the first surprise.

    screen-reader.py WORKING_FOLDER
"""
import os
import sys
import time

import pyatspi


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, find, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def children(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    return next((app for app in children(desktop) if app.name == "dodediz-gui"), None)


def named(root, role, name):
    """The one showing node of this role and name."""
    found = [n for n in walk(root) if n.getRoleName() == role and n.name == name and showing(n)]
    if len(found) != 1:
        fail("%d showing %s nodes named %r" % (len(found), role, name))
    return found[0]


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "Toggle", "toggle"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    fail("%r has no press action: %s" % (node.name, names))


def type_into(field, text):
    if not field.queryEditableText().setTextContents(text):
        fail("cannot type into %r" % field.name)
    shown = field.queryText().getText(0, -1)
    if shown != text:
        fail("%r shows %r after typing %r" % (field.name, shown, text))


def main():
    folder = sys.argv[1]
    app = wait_for("the program on the accessibility bus", application)
    frame = wait_for(
        "the main window",
        lambda: next((w for w in children(app) if w.getRoleName() == "frame" and w.name == "Dodediz GUI"), None),
    )

    # The eight fields, the list and the currency list, by name only.
    settings = {
        "PayPal Username": "reader@example.com",
        "cert_id": "READER-CERT",
        "Location": "IT",
        "Return Url": "https://example.com/ok",
        "Cancel Url": "https://example.com/no",
    }
    product = {"Product Name": "Reader mug", "Product Id": "RM-1", "Product Amount": "4.5"}
    fields = {name: named(frame, "text", name) for name in list(settings) + list(product)}
    products = named(frame, "list", "Product List")
    named(frame, "combo box", "Currency")
    location = fields["Location"]
    if location.description != "Examples : For Italy : IT, For USA : US":
        fail("the location field's description is %r" % location.description)

    # The labels the group box covers are not read out: each caption is one
    # showing label.
    for caption in ("PayPal Username", "cert_id"):
        named(frame, "label", caption)

    for name, value in list(settings.items()) + list(product.items()):
        type_into(fields[name], value)
    press(named(frame, "check box", "Shipping"))

    press(named(frame, "push button", "Add Product"))
    line = wait_for(
        "the product's line in the list",
        lambda: next((c for c in children(products) if c.name == product["Product Name"]), None),
    )
    if line.getRoleName() != "list item":
        fail("the product's line is a %s" % line.getRoleName())

    # Choosing the line through the list's table interface, as a reader
    # does, shows its product in the fields.
    type_into(fields["Product Name"], "typed over")
    if not products.queryTable().addRowSelection(0):
        fail("the list's line cannot be selected")
    wait_for(
        "the chosen product in the fields",
        lambda: fields["Product Name"].queryText().getText(0, -1) == product["Product Name"],
        seconds=5,
    )

    # The job takes the settings when it is saved: Save Job, the file's name
    # typed into the dialog's field found by its label.
    press(named(frame, "push button", "Save Job"))
    dialog = wait_for(
        "the save dialog",
        lambda: next((w for w in children(app) if w.name == "Save file as" and showing(w)), None),
    )
    job = os.path.join(folder, "reader-job")
    file_name = wait_for(
        "the dialog's file name field",
        lambda: next(
            (n for n in walk(dialog) if n.getRoleName() == "text" and n.name.startswith("File name") and showing(n)),
            None,
        ),
    )
    type_into(file_name, job)
    press(named(dialog, "push button", "Save"))
    wait_for("the saved job", lambda: os.path.isfile(job + ".vjb") and os.path.getsize(job + ".vjb") > 0)
    with open(job + ".vjb", encoding="latin-1") as saved:
        text = saved.read()
    for line in ("PayPalUsername=reader@example.com", "cert_id=READER-CERT", "shipping=-1", "Name=Reader mug"):
        if line not in text:
            fail("the saved job lacks %r: %s" % (line, text))

    # Generate, then answer the box by its button's name.
    press(named(frame, "push button", "Generate Buy Now Buttons"))
    box = wait_for(
        "the message after generating",
        lambda: next(
            (w for w in children(app) if showing(w) and any(n.name == "All Done !" for n in walk(w))), None
        ),
        seconds=60,
    )
    press(named(box, "push button", "OK"))
    wait_for("the message to close", lambda: not showing(box) or box not in list(children(app)), seconds=10)

    page = os.path.join(folder, product["Product Name"] + ".htm")
    if not os.path.isfile(page) or os.path.getsize(page) == 0:
        fail("no page " + page)
    with open(os.path.join(folder, "Run.bat"), encoding="latin-1") as batch:
        text = batch.read()
    for value in ("business=reader@example.com", "cert_id=READER-CERT", "item_number=RM-1", "amount=4.5"):
        if value not in text:
            fail("Run.bat lacks %r: %s" % (value, text))


if __name__ == "__main__":
    main()
