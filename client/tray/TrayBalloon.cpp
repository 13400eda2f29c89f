/*
 * Sends a title and text to the desktop through libnotify, connecting on first use, and logs both
 * when that fails.
 */
#include "client/tray/TrayBalloon.h"

#include <libnotify/notify.h>

#include "commonlibcpp/log/LogFactory.h"

BOOL CTrayBalloon::Show(LPCTSTR title, LPCTSTR text) {
  static CLogger* s_log = CLogFactory::Instance().GetLogger("net.brevok.Trovanel.TrovanelTray");
  // The first title becomes libnotify's application name; later calls keep it until Close ends the
  // connection.
  if (!notify_is_initted()) notify_init(title);
  NotifyNotification* notification = notify_notification_new(title, text, "dialog-information");
  GError* error = nullptr;
  BOOL shown = notify_notification_show(notification, &error);
  if (!shown) {
    s_log->Warn("Notification not shown (%s): %s: %s", error ? error->message : "no notification service", title, text);
  }
  if (error) g_error_free(error);
  g_object_unref(notification);
  return shown;
}

void CTrayBalloon::Close() {
  if (notify_is_initted()) notify_uninit();
}
