"""The test desktop's keyring as a person meets it: locking its default collection,
finding the system prompter's dialog on the display and answering it with real keys."""
import subprocess

from harness import wait_until
from desktop import KEYRING_PASSWORD  # noqa: E402,F401  (harness puts it on the path)

SECRETS = ["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets"]
DEFAULT = "/org/freedesktop/secrets/aliases/default"
PROMPTER_CLASS = "gcr-prompter"
PROMPTER_NAME = "org.gnome.keyring.SystemPrompter"


def _call(desk, path, method, *args):
    return desk.output([*SECRETS, "--object-path", path, "--method", method, *args], check=True)


def lock_default_collection(desk):
    _call(desk, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock", f"['{DEFAULT}']")
    wait_until(lambda: default_collection_locked(desk), what="the default collection to lock")


def default_collection_locked(desk):
    answer = _call(desk, DEFAULT, "org.freedesktop.DBus.Properties.Get",
                   "org.freedesktop.Secret.Collection", "Locked")
    return answer.strip() == "(<true>,)"


def default_collection_path(desk):
    """The object path the alias names, "/" when there is no default collection."""
    answer = _call(desk, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias",
                   "default")
    return answer.strip()[len("(objectpath '"):-len("',)")]


def delete_default_collection(desk):
    _call(desk, default_collection_path(desk), "org.freedesktop.Secret.Collection.Delete")
    wait_until(lambda: default_collection_path(desk) == "/", what="no default collection")


def item_paths(desk, service, account):
    """(unlocked, locked): the object paths of the items with these attributes."""
    answer = _call(desk, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SearchItems",
                   f"{{'service': '{service}', 'account': '{account}'}}")
    # "(LIST, LIST)", each "@ao []" or "[objectpath '...', ...]"; paths hold no "]".
    first_end = answer.index("]") + 1
    return _paths(answer[:first_end]), _paths(answer[first_end:])


def _paths(text):
    return [part.split("'")[1] for part in text.split("objectpath")[1:]]


def prompter_ever_started(desk):
    """Whether the keyring has asked its system prompter for anything on this bus: the
    prompter is started on demand, for the first prompt."""
    answer = desk.output(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                          f"string:{PROMPTER_NAME}"])
    return "boolean true" in answer


def prompt_windows(desk):
    return desk.output(["xdotool", "search", "--onlyvisible", "--class", PROMPTER_CLASS]).split()


def wait_for_prompt(desk, timeout=30):
    """The prompter's dialog, once it is on the display and has the keyboard focus."""
    window = wait_until(lambda: prompt_windows(desk), timeout=timeout, what="the keyring prompt")[0]
    desk.output(["xdotool", "windowactivate", "--sync", window])
    wait_until(lambda: desk.output(["xdotool", "getactivewindow"]).strip() == window,
               what="the keyring prompt to take the focus")
    return window


def wait_prompt_gone(desk, timeout=20):
    wait_until(lambda: not prompt_windows(desk), timeout=timeout, what="the prompt to close")


def type_into_prompt(desk, *fields):
    """Types each text into the prompt's next field, then presses Return."""
    for index, text in enumerate(fields):
        if index:
            subprocess.run(["xdotool", "key", "Tab"], env=desk.env, check=True)
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=desk.env, check=True)
    subprocess.run(["xdotool", "key", "Return"], env=desk.env, check=True)


def press(desk, key):
    subprocess.run(["xdotool", "key", key], env=desk.env, check=True)
