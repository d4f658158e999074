// The arguments of the events that guard the page's reach: downloads, logins, certificate errors,
// script dialogs, external schemes and a failed process. Each records what the handlers decided.
#pragma once

#include <atomic>
#include <string>

#include "event_args.h"

namespace fake_webview2 {

// The download that DownloadStartingArgs hands out. It is a COM object of its own with its own
// copy of the address, so a host that holds a reference can go on using it after the event's
// arguments are gone.
class DownloadOperation
    : public ComObject<DownloadOperation, ICoreWebView2DownloadOperation, ICoreWebView2DownloadOperationVtbl,
                       DownloadOperationNames> {
 public:
  // Holds the addresses of the IIDs, not their values: an address of a global is a constant
  // expression even where the IID is defined in another translation unit.
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2DownloadOperation};
  // In uri(std::move(uri)) the outer name is the member and the inner one the parameter, which
  // hides the member.
  explicit DownloadOperation(std::wstring uri) : uri(std::move(uri)) {}
  static void implement(ICoreWebView2DownloadOperationVtbl& table);

  // Fixed at construction, so it can be read from any thread without a lock.
  const std::wstring uri;
};

// Carries the address twice, here and in the operation, because each object answers get_Uri or
// outlives the other on its own terms.
class DownloadStartingArgs
    : public ComObject<DownloadStartingArgs, ICoreWebView2DownloadStartingEventArgs,
                       ICoreWebView2DownloadStartingEventArgsVtbl, DownloadStartingNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2DownloadStartingEventArgs};
  // The member uri copies the parameter first, and only then is the parameter moved into the
  // operation. Members are initialised in the order they are declared, not in the order written
  // here, so uri must stay declared above operation; the other way round it would copy a string
  // already moved from.
  explicit DownloadStartingArgs(std::wstring uri) : uri(uri), operation(Ref<ICoreWebView2DownloadOperation>::adopt(
                                                                  (new DownloadOperation(std::move(uri)))->com())) {}
  static void implement(ICoreWebView2DownloadStartingEventArgsVtbl& table);

  const std::wstring uri;
  // Set once and never replaced; get_DownloadOperation dereferences it without a null check and
  // relies on that.
  const Ref<ICoreWebView2DownloadOperation> operation;
  // Starts as FALSE, so a download that no handler touches counts as not cancelled. Atomic, so a
  // read on another thread is no data race with put_Cancel.
  std::atomic<BOOL> cancel{FALSE};
  std::atomic<BOOL> handled{FALSE};
  PendingOutcome outcome;
};

// Has cancel as its one recorded decision; the challenge text is a constant in the vtable slot and
// needs no field.
class BasicAuthenticationArgs
    : public ComObject<BasicAuthenticationArgs, ICoreWebView2BasicAuthenticationRequestedEventArgs,
                       ICoreWebView2BasicAuthenticationRequestedEventArgsVtbl, BasicAuthenticationNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown,
                                                 &IID_ICoreWebView2BasicAuthenticationRequestedEventArgs};
  explicit BasicAuthenticationArgs(std::wstring uri) : uri(std::move(uri)) {}
  static void implement(ICoreWebView2BasicAuthenticationRequestedEventArgsVtbl& table);

  const std::wstring uri;
  std::atomic<BOOL> cancel{FALSE};
  PendingOutcome outcome;
};

// Records an action with several values where its neighbours record a yes or no.
class CertificateErrorArgs
    : public ComObject<CertificateErrorArgs, ICoreWebView2ServerCertificateErrorDetectedEventArgs,
                       ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl, CertificateErrorNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown,
                                                 &IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs};
  explicit CertificateErrorArgs(std::wstring uri) : uri(std::move(uri)) {}
  static void implement(ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl& table);

  const std::wstring uri;
  // A handler that puts nothing leaves DEFAULT, which reads the same as one that put DEFAULT on
  // purpose.
  std::atomic<COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION> action{COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT};
  PendingOutcome outcome;
};

// The kind is chosen by whoever creates the object and cannot change, while accepted and
// result_text are filled in by the handler.
class ScriptDialogArgs
    : public ComObject<ScriptDialogArgs, ICoreWebView2ScriptDialogOpeningEventArgs,
                       ICoreWebView2ScriptDialogOpeningEventArgsVtbl, ScriptDialogNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2ScriptDialogOpeningEventArgs};
  ScriptDialogArgs(std::wstring uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) : uri(std::move(uri)), kind(kind) {}
  static void implement(ICoreWebView2ScriptDialogOpeningEventArgsVtbl& table);

  const std::wstring uri;
  const COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
  // A plain bool, unlike the BOOL fields, because no getter passes it out through the interface.
  std::atomic<bool> accepted{false};
  // It has no lock and is not atomic, so a read on another thread while put_ResultText runs would
  // be a data race.
  std::wstring result_text;  // written on the UI thread only
  PendingOutcome outcome;
};

// Cancel is the only thing a handler can change; a launch left alone keeps FALSE.
class ExternalSchemeArgs
    : public ComObject<ExternalSchemeArgs, ICoreWebView2LaunchingExternalUriSchemeEventArgs,
                       ICoreWebView2LaunchingExternalUriSchemeEventArgsVtbl, ExternalSchemeNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown,
                                                 &IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs};
  explicit ExternalSchemeArgs(std::wstring uri) : uri(std::move(uri)) {}
  static void implement(ICoreWebView2LaunchingExternalUriSchemeEventArgsVtbl& table);

  const std::wstring uri;
  std::atomic<BOOL> cancel{FALSE};
  PendingOutcome outcome;
};

// Has no PendingOutcome and no atomics, unlike the other event arguments here, since handlers
// decide nothing about a failure.
class ProcessFailedArgs : public ComObject<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs,
                                           ICoreWebView2ProcessFailedEventArgsVtbl, ProcessFailedNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2ProcessFailedEventArgs};
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind(kind) {}
  static void implement(ICoreWebView2ProcessFailedEventArgsVtbl& table);

  const COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

}  // namespace fake_webview2
