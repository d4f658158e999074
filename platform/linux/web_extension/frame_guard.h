#pragma once
// What a frame whose document the app does not trust (a foreign page inside the service's, any
// local document) loses before the first of its scripts runs: the page's dialogs, printing and the
// microphone and camera. WebKitGTK names neither the frame of a dialog nor that of a print or media
// request to the UI process, but the web process knows each frame's address when it makes its
// window object. There the functions are replaced for good (neither writable nor configurable), in
// every realm the frame can reach: a frame it makes gets its own window object, and the guard with
// it. What the guard calls later, when the page's scripts have run, it holds from before they ran:
// a page that replaces Event.prototype.stopImmediatePropagation or Reflect.apply changes nothing.
//
// Both scripts are functions of `tell`, the extension's word to the UI process that this frame is
// asked whether it may be left (the UI shows the question only for the service's top document).
namespace zelk::platform {

inline constexpr char frame_guard_script[] =
    "(function(tell){"
    "var define=Object.defineProperty,apply=Reflect.apply,stop=Event.prototype.stopImmediatePropagation;"
    "function lock(o,n,v){if(!o)return;try{define(o,n,{value:v,writable:false,configurable:false});}"
    "catch(e){}}"
    "lock(window,'alert',function(){});"
    "lock(window,'confirm',function(){return false;});"
    "lock(window,'prompt',function(){return null;});"
    "lock(window,'print',function(){});"
    // The editing command prints as well; every other command is handed on as asked.
    "var exec=Document.prototype.execCommand,lower=String.prototype.toLowerCase,text=String;"
    "lock(Document.prototype,'execCommand',function(c,u,v){var n=text(c);"
    "if(apply(lower,n,[])==='print')return false;return apply(exec,this,[n,u,v]);});"
    "var deny=function(){return Promise.reject(new DOMException('Not allowed in this frame','NotAllowedError'));};"
    "var media=window.MediaDevices&&window.MediaDevices.prototype;"
    "['getUserMedia','getDisplayMedia'].forEach(function(n){lock(media,n,deny);lock(navigator.mediaDevices,n,deny);});"
    "['getUserMedia','webkitGetUserMedia'].forEach(function(n){if(n in navigator){"
    "lock(Navigator.prototype,n,function(){});lock(navigator,n,function(){});}});"
    // First among the window's listeners, so no handler of the frame's can ask to stay.
    "window.addEventListener('beforeunload',function(e){tell();apply(stop,e,[]);},true);"
    "})";

// A trusted frame keeps its dialogs; it only says when it is asked.
inline constexpr char leave_page_watch_script[] =
    "(function(tell){window.addEventListener('beforeunload',function(){tell();},true);})";

}  // namespace zelk::platform
