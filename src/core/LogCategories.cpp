#include "core/LogCategories.h"

Q_LOGGING_CATEGORY(lcApp, "capturo.app")
Q_LOGGING_CATEGORY(lcInstance, "capturo.instance")
Q_LOGGING_CATEGORY(lcCapture, "capturo.capture")
// Input tracing is chatty; it only speaks up for problems unless enabled by rules.
Q_LOGGING_CATEGORY(lcCaptureInput, "capturo.capture.input", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSetup, "capturo.setup")
Q_LOGGING_CATEGORY(lcUpdate, "capturo.update")
Q_LOGGING_CATEGORY(lcHistory, "capturo.history")
Q_LOGGING_CATEGORY(lcUpload, "capturo.upload")
Q_LOGGING_CATEGORY(lcPortal, "capturo.portal")
Q_LOGGING_CATEGORY(lcText, "capturo.text")
