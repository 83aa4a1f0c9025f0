"""Small peers of the secret store's tests, on the session bus that
DBUS_SESSION_BUS_ADDRESS names:

  silent NAME    owns NAME and never answers a call to it: no main loop
                 ever reads what the bus hands over
  prompter LOG   stands in for the desktop's prompter (GCR's, which GNOME
                 Keyring asks to show its unlock prompt): adds a line to LOG
                 for each prompt it is asked for, and refuses it
  lock           locks the default keyring
  unlock         unlocks the default keyring with the password in
                 $DODEDIZ_TEST_KEYRING_PASSWORD, as the login does
  labels         prints the labels of the default keyring's items, sorted
  owner-pid NAME prints the process id of NAME's owner

silent and prompter print "ready" once they own their name, then run until
they are ended.
"""
import os
import signal
import sys

import dbus
import dbus.service

SERVICE = "org.freedesktop.secrets"
SERVICE_PATH = "/org/freedesktop/secrets"
DEFAULT_KEYRING = "/org/freedesktop/secrets/aliases/default"


def own(bus, name):
    if bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("cannot own " + name)
    print("ready", flush=True)


def silent(name):
    own(dbus.SessionBus(), name)
    while True:
        signal.pause()


def prompter(log_name):
    import dbus.mainloop.glib
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    interface = "org.gnome.keyring.internal.Prompter"

    class Prompter(dbus.service.Object):
        @dbus.service.method(interface, in_signature="o", out_signature="")
        def BeginPrompting(self, callback):
            with open(log_name, "a", encoding="utf-8") as log:
                log.write("prompt\n")
            raise dbus.exceptions.DBusException("no prompt in tests", name="org.freedesktop.DBus.Error.NotSupported")

        @dbus.service.method(interface, in_signature="o", out_signature="")
        def StopPrompting(self, callback):
            pass

    Prompter(bus, "/org/gnome/keyring/Prompter")
    own(bus, "org.gnome.keyring.SystemPrompter")
    GLib.MainLoop().run()


def service():
    return dbus.SessionBus().get_object(SERVICE, SERVICE_PATH)


def lock():
    service().Lock([dbus.ObjectPath(DEFAULT_KEYRING)], dbus_interface="org.freedesktop.Secret.Service")


def unlock():
    keyring = service()
    _, session = keyring.OpenSession("plain", dbus.String("", variant_level=1),
                                     dbus_interface="org.freedesktop.Secret.Service")
    password = os.environ["DODEDIZ_TEST_KEYRING_PASSWORD"].encode()
    secret = dbus.Struct((session, dbus.ByteArray(b""), dbus.ByteArray(password), "text/plain"), signature="oayays")
    keyring.UnlockWithMasterPassword(dbus.ObjectPath(DEFAULT_KEYRING), secret,
                                     dbus_interface="org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface")


def labels():
    bus = dbus.SessionBus()
    properties = "org.freedesktop.DBus.Properties"
    keyring = bus.get_object(SERVICE, DEFAULT_KEYRING)
    paths = keyring.Get("org.freedesktop.Secret.Collection", "Items", dbus_interface=properties)
    found = [bus.get_object(SERVICE, path).Get("org.freedesktop.Secret.Item", "Label", dbus_interface=properties)
             for path in paths]
    for label in sorted(found):
        print(label)


def owner_pid(name):
    bus = dbus.SessionBus()
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    print(int(daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus")))


if __name__ == "__main__":
    commands = {"silent": silent, "prompter": prompter, "lock": lock, "unlock": unlock, "labels": labels,
                "owner-pid": owner_pid}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit("usage: secret_service_peers.py silent NAME | prompter LOG | lock | unlock | labels | owner-pid NAME")
    commands[sys.argv[1]](*sys.argv[2:])
