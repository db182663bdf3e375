  // The password script's field rules, apart from the page so they can be
  // tried on their own: which field counts as visible, which asks for a new
  // password, which shows a key, and which input holds the user name.
  var lumraPwFields = (function () {
    var NAME_WORDS = ["user", "login", "email", "mail", "phone", "account"];
    var NOT_NAMES = { password: true, hidden: true, submit: true, button: true };

    function typeOf(input) {
      return String(input.type || "text").toLowerCase();
    }

    // `box` is the field's bounding box, `style` its computed style. A field
    // a person cannot see or use gets nothing: no key, no fill, no report.
    function visibleBy(field, box, style) {
      if (!field || field.disabled || typeOf(field) === "hidden") return false;
      if (!box || !(box.width >= 8) || !(box.height >= 8)) return false;
      if (!style) return false;
      return style.visibility !== "hidden" && style.display !== "none" && Number(style.opacity) !== 0;
    }

    // `formPasswords` counts the visible password fields of the field's form.
    function asksNewPassword(field, formPasswords) {
      var auto = String((field && field.getAttribute && field.getAttribute("autocomplete")) || "").toLowerCase();
      return auto.indexOf("new-password") >= 0 || formPasswords >= 2;
    }

    // A key beside a field only where it helps: saved logins for the site,
    // or a new password the generator can make.
    function showsKey(cfg, asksNew) {
      if (cfg.private && !cfg.privateFill) return false;
      return cfg.count > 0 || (!!cfg.generator && asksNew);
    }

    function attr(input, name) {
      var v = input.getAttribute ? input.getAttribute(name) : input[name];
      return v === null || v === undefined ? "" : String(v);
    }

    function usernameScore(input) {
      var score = 0;
      var auto = attr(input, "autocomplete").toLowerCase().trim();
      if (auto === "username" || auto === "email") score += 6;
      if (typeOf(input) === "email") score += 4;
      var words = (attr(input, "name") + " " + attr(input, "id") + " " + attr(input, "placeholder")).toLowerCase();
      for (var i = 0; i < NAME_WORDS.length; i++) {
        if (words.indexOf(NAME_WORDS[i]) >= 0) {
          score += 3;
          break;
        }
      }
      return score;
    }

    // `inputs`: the visible inputs of the form in document order. The best
    // score wins; a tie goes to the earlier input.
    function pickUsername(inputs) {
      var best = null, bestScore = -1;
      for (var i = 0; i < inputs.length; i++) {
        if (NOT_NAMES[typeOf(inputs[i])]) continue;
        var s = usernameScore(inputs[i]);
        if (s > bestScore) {
          best = inputs[i];
          bestScore = s;
        }
      }
      return best;
    }

    return { visibleBy: visibleBy, asksNewPassword: asksNewPassword, showsKey: showsKey,
             usernameScore: usernameScore, pickUsername: pickUsername };
  })();
