  // The serialiser of messages that carry the secret, made of functions
  // captured now: it reads own enumerable data only and never calls toJSON,
  // so no later change to a prototype can see or alter what is sent.
  var lumraSerialize = (function () {
    var keysOf = Object.keys, isArray = Array.isArray, toText = String, finite = isFinite;
    var codeAt = Function.prototype.call.bind(String.prototype.charCodeAt);
    var hex = "0123456789abcdef";

    function quote(s) {
      var out = "\"";
      for (var i = 0; i < s.length; i++) {
        var c = codeAt(s, i);
        if (c === 34) out += "\\\"";
        else if (c === 92) out += "\\\\";
        else if (c === 10) out += "\\n";
        else if (c === 13) out += "\\r";
        else if (c === 9) out += "\\t";
        else if (c < 32 || c === 0x2028 || c === 0x2029 || (c >= 0xd800 && c <= 0xdfff))
          out += "\\u" + hex[(c >> 12) & 15] + hex[(c >> 8) & 15] + hex[(c >> 4) & 15] + hex[c & 15];
        else out += s[i];
      }
      return out + "\"";
    }

    function write(v) {
      if (v === null || v === undefined || typeof v === "function" || typeof v === "symbol") return "null";
      if (typeof v === "string") return quote(v);
      if (typeof v === "number") return finite(v) ? toText(v) : "null";
      if (typeof v === "boolean") return v ? "true" : "false";
      if (typeof v === "bigint") return toText(v);
      var out, i, first = true;
      if (isArray(v)) {
        out = "[";
        for (i = 0; i < v.length; i++) out += (i ? "," : "") + write(v[i]);
        return out + "]";
      }
      var keys = keysOf(v);
      out = "{";
      for (i = 0; i < keys.length; i++) {
        var item = v[keys[i]];
        if (item === undefined || typeof item === "function" || typeof item === "symbol") continue;
        out += (first ? "" : ",") + quote(keys[i]) + ":" + write(item);
        first = false;
      }
      return out + "}";
    }

    return write;
  })();

