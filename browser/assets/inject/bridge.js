  // The message bridge, captured before any page code runs.
  var lumraStringify = lumraSerialize;
  var lumraIpc = null;
  try {
    lumraIpc = window.ipc.postMessage.bind(window.ipc);
  } catch (e) {
    lumraIpc = null;
  }
  function lumraPost(obj) {
    try {
      var text = lumraStringify(obj);
      if (lumraIpc) lumraIpc(text);
      else window.ipc.postMessage(text);
    } catch (e) {}
  }

